import { describe, expect, it } from "vitest";
import { STRINGS } from "../strings";
import { valueAt } from "../strings/tree";
import { ROUTES } from "../navigation/routes";
import { routeHidesTabBar, tabBarEntries } from "./tab-entries";

describe("tab entries", () => {
  it("are five, in shortcut order, with their hrefs, icons and labels", () => {
    expect(tabBarEntries(false).map((e) => [e.name, e.href, e.icon, e.labelKey, e.raised])).toEqual(
      [
        ["home", "/", "home", "tabs.home", false],
        ["library", "/library", "library", "tabs.library", false],
        ["ride", "/ride", "ride", "tabs.ride", true],
        ["history", "/history", "history", "history.title", false],
        ["settings", "/settings", "profile", "tabs.settings", false],
      ],
    );
  });

  it.each([
    [false, [false, false, false, false, false]],
    [true, [true, true, false, true, true]],
  ])("with the ride holding navigation %s, disabled is %j", (blocked, disabled) => {
    expect(tabBarEntries(blocked).map((e) => e.disabled)).toEqual(disabled);
  });

  it.each([
    ["es-MX", ["Inicio", "Biblioteca", "Rodada", "Historial", "Perfil"]],
    ["en", ["Home", "Library", "Ride", "History", "Profile"]],
  ] as const)("read %s labels", (locale, labels) => {
    expect(tabBarEntries(false).map((e) => valueAt(STRINGS[locale], e.labelKey))).toEqual(labels);
  });
});

describe("routes that hide the tab bar", () => {
  const hiding = new Set([
    "workout/[versionId]",
    "create-workout",
    "preflight/[versionId]",
    "results/[rideId]",
    "history/[rideId]",
  ]);
  it.each(ROUTES.map((route) => [route.name, route.segments, hiding.has(route.name)] as const))(
    "%s (%j) hides it: %s",
    (_name, segments, hides) => {
      expect(routeHidesTabBar(segments.slice(0, 2))).toBe(hides);
    },
  );

  it.each([
    [["history", "index"], false],
    [["(library)"], false],
    [["settings", "[rideId]"], false],
    [["(library)", "library"], false],
  ] as const)("%j hides it: %s", (segments, hides) => {
    expect(routeHidesTabBar(segments)).toBe(hides);
  });
});
