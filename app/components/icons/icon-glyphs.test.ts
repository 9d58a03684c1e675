import { describe, expect, it } from "vitest";
import { APP_ICON_NAMES, FILLED_ICONS, ICON_GLYPHS, iconCodePoints } from "./icon-glyphs";

describe("icon set", () => {
  it("41 names over 40 glyphs: favorite and saveStar share the star", () => {
    expect(APP_ICON_NAMES).toHaveLength(41);
    expect(ICON_GLYPHS.favorite.codePoint).toBe(ICON_GLYPHS.saveStar.codePoint);
    expect([...FILLED_ICONS]).toEqual(["favorite"]);
  });

  it("the code points the icon font is cut down to", () => {
    expect(iconCodePoints().map((point) => point.toString(16))).toEqual(
      "e000 e002 e029 e034 e037 e044 e045 e047 e0ca e145 e14c e150 e153 e15b e192 e1f9 e28e e3f7 e408 e409 e429 e52f e5ca e5ce e5cf e5d5 e5d8 e5db e6e1 e71a e7ef e7fd e838 e88a e88e e8b6 e8d4 e9b0 ea0b ebcc".split(
        " ",
      ),
    );
  });

  it.each([
    ["library", "grid_view"],
    ["ride", "bolt"],
    ["profile", "person"],
    ["blocked", "error"],
    ["pending", "schedule"],
    ["route", "landscape"],
    ["trophy", "emoji_events"],
    ["rest", "bedtime"],
    ["message", "chat_bubble"],
  ] as const)("%s draws %s", (name, glyph) => {
    expect(ICON_GLYPHS[name].glyph).toBe(glyph);
  });
});
