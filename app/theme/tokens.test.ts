import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";
import { BRAND_COLOR, Colors, THEME_COLOR_NAMES, THEME_SCOPES } from "./colors";
import { colorVariable, scopeDeclarations } from "./scope-variables";
import { Fills, PressFeedback, RIDE_ZONE_PALETTE, ZONE_PALETTE } from "./tokens";

const sheet = readFileSync(new URL("./scopes.css", import.meta.url), "utf8");

// The formatter writes hexadecimal digits in lower case and spaces out colour functions.
const normalized = (value: string) =>
  value
    .toLowerCase()
    .replace(/\s+/g, "")
    .replace(/(\.\d*?[1-9])0+\b/g, "$1");

function declaredIn(selector: string): Map<string, string> {
  const start = sheet.indexOf(`${selector} {`);
  const block = sheet.slice(start, sheet.indexOf("}", start));
  return new Map(
    [...block.matchAll(/(--v-[a-z-]+):\s*([^;]+);/g)].map((match) => [
      match[1]!,
      normalized(match[2]!),
    ]),
  );
}

describe("theme tokens", () => {
  it("both scopes name the same fifteen tokens", () => {
    expect(THEME_COLOR_NAMES).toHaveLength(15);
    expect(Object.keys(Colors.ride)).toEqual(THEME_COLOR_NAMES);
  });

  it.each([
    ["text", "--v-text"],
    ["textSecondary", "--v-text-secondary"],
    ["backgroundElement", "--v-background-element"],
    ["onAccent", "--v-on-accent"],
  ] as const)("%s is the custom property %s", (name, variable) => {
    expect(colorVariable(name)).toBe(variable);
  });

  it.each([
    ["brisa", '[data-scope="brisa"]'],
    ["ride", '[data-scope="ride"]'],
  ] as const)("the style sheet's %s block holds the table's values", (scope, selector) => {
    expect(THEME_SCOPES).toContain(scope);
    const table = scopeDeclarations(scope).map(
      ([name, value]) => [name, normalized(value)] as const,
    );
    expect(declaredIn(selector)).toEqual(new Map(table));
  });

  it("the brisa block is also the root's default", () => {
    expect(sheet).toMatch(/:root,\s*\[data-scope="brisa"\] \{/);
  });

  it("brand colours and fills", () => {
    expect([BRAND_COLOR, Colors.brisa.brand, Colors.ride.brand]).toEqual([
      "#14698F",
      "#14698F",
      "#7FE0F0",
    ]);
    expect([Fills.hero.color, Fills.ride.color, Fills.accent.color]).toEqual([
      "#14698F",
      "#07384C",
      "#E4F56A",
    ]);
  });

  it("seven colours per zone palette", () => {
    expect([ZONE_PALETTE.length, RIDE_ZONE_PALETTE.length]).toEqual([7, 7]);
    expect(ZONE_PALETTE[2]).toBe("#58a6ff");
    expect(RIDE_ZONE_PALETTE[6]).toBe("#D4BCFF");
  });
});

describe("press feedback", () => {
  it("the components' sheet scales a pressed control by the token", () => {
    const components = readFileSync(
      new URL("../components/components.css", import.meta.url),
      "utf8",
    );
    expect(PressFeedback.scale).toBe(0.97);
    expect(components).toMatch(
      new RegExp(
        `\\.v-press:active:not\\(\\[aria-disabled="true"\\]\\) \\{\\s*transform: scale\\(${PressFeedback.scale}\\);`,
      ),
    );
  });
});
