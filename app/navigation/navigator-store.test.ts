import { describe, expect, it } from "vitest";
import {
  canGoBack,
  createNavigatorStore,
  focusedEntry,
  focusedHref,
  initialNavigatorState,
  reduceNavigator,
  type NavigatorAction,
  type NavigatorState,
} from "./navigator-store";
import { hrefOf, matchHref, routeDefinition, type TabName } from "./routes";

type Step = string | NavigatorAction;

/** "push:/x" style steps, or a plain action. */
function action(step: Step): NavigatorAction {
  if (typeof step !== "string") return step;
  if (step === "back" || step === "reset") return { type: step };
  const [type, href] = step.split(/:(.*)/s) as [string, string];
  return { type: type as "push", href };
}

function run(start: string, steps: readonly Step[]): NavigatorState {
  return steps.reduce(
    (state, step) => reduceNavigator(state, action(step)),
    initialNavigatorState(start),
  );
}

const stackOf = (state: NavigatorState, tab: TabName = state.tab) =>
  state.stacks[tab].map((entry) => hrefOf(routeDefinition(entry.route), entry.params));

describe("the route table", () => {
  it.each([
    ["/", "index", {}],
    ["/library", "library", {}],
    ["/library/", "library", {}],
    ["/create-workout", "create-workout", {}],
    ["/workout/v-1", "workout/[versionId]", { versionId: "v-1" }],
    ["/workout/a%2Fb?saved=1", "workout/[versionId]", { versionId: "a/b", saved: "1" }],
    ["/preflight/v-2?groupStart=5", "preflight/[versionId]", { versionId: "v-2", groupStart: "5" }],
    ["/results/r-1?from=cockpit", "results/[rideId]", { rideId: "r-1", from: "cockpit" }],
    ["/ride?versionId=v-3", "ride", { versionId: "v-3" }],
    ["/history", "history/index", {}],
    ["/history/r-2", "history/[rideId]", { rideId: "r-2" }],
    ["/settings?section=ftp", "settings", { section: "ftp" }],
    // A query cannot override a path parameter.
    ["/history/r-3?rideId=other", "history/[rideId]", { rideId: "r-3" }],
  ])("%s is %s with %j", (href, name, params) => {
    const match = matchHref(href);
    expect(match?.route.name).toBe(name);
    expect(match?.params).toEqual(params);
  });

  it.each([
    "/harness",
    "/index.html",
    "/workout",
    "/workout/",
    "/workout/a/b",
    "/history/r/extra",
    "//library",
    "/library//",
    "/workout/%E0%A4%A",
    "https://elsewhere.example/library",
  ])("%s is no route", (href) => {
    expect(matchHref(href)).toBeNull();
  });
});

describe("navigator transitions", () => {
  it.each<
    [string, string, readonly Step[], { tab: TabName; stack: string[]; history?: TabName[] }]
  >([
    [
      "a deep link puts the stack's first screen below",
      "/workout/v1",
      [],
      {
        tab: "library",
        stack: ["/library", "/workout/v1"],
      },
    ],
    [
      "a history deep link likewise",
      "/history/r1",
      [],
      {
        tab: "history",
        stack: ["/history", "/history/r1"],
      },
    ],
    [
      "back from a deep-linked detail reaches its stack's first screen",
      "/history/r1",
      ["back"],
      {
        tab: "history",
        stack: ["/history"],
      },
    ],
    [
      "push stacks on the same tab",
      "/library",
      ["push:/workout/v1", "push:/preflight/v1"],
      {
        tab: "library",
        stack: ["/library", "/workout/v1", "/preflight/v1"],
      },
    ],
    [
      "push may repeat a screen",
      "/workout/v1",
      ["push:/workout/v1"],
      {
        tab: "library",
        stack: ["/library", "/workout/v1", "/workout/v1"],
      },
    ],
    [
      "push from another tab starts over from that tab's first screen",
      "/library",
      ["push:/workout/v1", "navigate:/", "push:/preflight/v2"],
      { tab: "library", stack: ["/library", "/preflight/v2"], history: ["home"] },
    ],
    [
      "navigate pops to an entry of the same path",
      "/library",
      ["push:/workout/v1", "push:/preflight/v1", "navigate:/workout/v1"],
      { tab: "library", stack: ["/library", "/workout/v1"] },
    ],
    [
      "navigate replaces the parameters of the entry it pops to",
      "/library",
      ["push:/workout/v1", "push:/preflight/v1", "navigate:/workout/v1?saved=1"],
      { tab: "library", stack: ["/library", "/workout/v1?saved=1"] },
    ],
    [
      "navigate pushes when no entry has the path",
      "/library",
      ["push:/workout/v1", "navigate:/workout/v2"],
      { tab: "library", stack: ["/library", "/workout/v1", "/workout/v2"] },
    ],
    [
      "re-pressing the library tab pops it to its first screen",
      "/library",
      ["push:/workout/v1", "push:/preflight/v1", "navigate:/library"],
      { tab: "library", stack: ["/library"] },
    ],
    [
      "re-pressing the history tab pops it to its first screen",
      "/history/r1",
      ["navigate:/history"],
      { tab: "history", stack: ["/history"] },
    ],
    [
      "the ride tab's press clears the ride's workout",
      "/ride?versionId=v1",
      ["navigate:/ride"],
      {
        tab: "ride",
        stack: ["/ride"],
      },
    ],
    [
      "a root's query is reset by the next navigate to it",
      "/settings?section=ftp",
      ["navigate:/settings?section=safety"],
      { tab: "settings", stack: ["/settings?section=safety"] },
    ],
    [
      "replace drops the current detail",
      "/library",
      ["push:/create-workout", "replace:/workout/g1?saved=1"],
      { tab: "library", stack: ["/library", "/workout/g1?saved=1"] },
    ],
    [
      "replace from pre-ride checks to the ride leaves no checks behind",
      "/library",
      ["push:/workout/v1", "push:/preflight/v1", "replace:/ride?versionId=v1"],
      { tab: "ride", stack: ["/ride?versionId=v1"], history: ["library"] },
    ],
    [
      "replace on a root keeps the root and resets its parameters",
      "/settings?section=ftp",
      ["replace:/settings"],
      { tab: "settings", stack: ["/settings"] },
    ],
    [
      "replace to the library from an invalid checks route",
      "/preflight/abc",
      ["replace:/library"],
      {
        tab: "library",
        stack: ["/library"],
      },
    ],
    [
      "dismissTo pops to an entry it finds",
      "/library",
      ["push:/workout/v1", "push:/preflight/v1", "push:/results/r1", "dismissTo:/library"],
      { tab: "library", stack: ["/library"] },
    ],
    [
      "dismissTo replaces the top when nothing matches",
      "/library",
      ["push:/workout/v1", "dismissTo:/workout/v2"],
      { tab: "library", stack: ["/library", "/workout/v2"] },
    ],
    [
      "the cockpit's results, dismissed, end on the library",
      "/ride?versionId=v1",
      ["push:/results/r1?from=cockpit", "dismissTo:/library"],
      { tab: "library", stack: ["/library"], history: ["ride"] },
    ],
    [
      "back at a root returns to the previously visited tab",
      "/",
      ["navigate:/library", "navigate:/history", "back"],
      { tab: "library", stack: ["/library"], history: ["home"] },
    ],
    [
      "back across two tabs",
      "/",
      ["navigate:/library", "navigate:/history", "back", "back"],
      {
        tab: "home",
        stack: ["/"],
        history: [],
      },
    ],
    [
      "a tab visited again moves to the end of the history",
      "/",
      ["navigate:/library", "navigate:/", "navigate:/settings", "back"],
      { tab: "home", stack: ["/"], history: ["library"] },
    ],
    ["back with nowhere to go changes nothing", "/", ["back"], { tab: "home", stack: ["/"] }],
    [
      "back never leaves the tab while it is held to it",
      "/ride",
      [{ type: "setBackBehavior", backBehavior: "none" }, "back"],
      { tab: "ride", stack: ["/ride"], history: [] },
    ],
    [
      "under the hold, a stack still pops",
      "/library",
      ["push:/workout/v1", { type: "setBackBehavior", backBehavior: "none" }, "back"],
      { tab: "library", stack: ["/library"] },
    ],
    [
      "back keeps the other tab's stack as it was",
      "/workout/v1",
      ["navigate:/history", "back"],
      {
        tab: "library",
        stack: ["/library", "/workout/v1"],
      },
    ],
    [
      "reset starts over at home with every stack empty",
      "/workout/v1",
      ["navigate:/history/r1", "reset"],
      { tab: "home", stack: ["/"], history: [] },
    ],
  ])("%s", (_name, start, steps, expected) => {
    const state = run(start, steps);
    expect(state.tab).toBe(expected.tab);
    expect(stackOf(state)).toEqual(expected.stack);
    if (expected.history) expect(state.tabHistory).toEqual(expected.history);
  });

  it.each(["push", "navigate", "replace", "dismissTo"] as const)(
    "%s to an unknown path answers the very same state",
    (type) => {
      const state = run("/workout/v1", []);
      expect(reduceNavigator(state, { type, href: "/harness" })).toBe(state);
    },
  );

  it("a deep link to an unknown path starts at home", () => {
    const state = initialNavigatorState("/index.html");
    expect([state.tab, stackOf(state)]).toEqual(["home", ["/"]]);
  });

  it("reset leaves no stack of before, and no entry key is used again", () => {
    const before = run("/workout/v1", ["navigate:/history/r1", "navigate:/settings"]);
    const after = reduceNavigator(before, { type: "reset" });
    expect(stackOf(after, "library")).toEqual([]);
    expect(stackOf(after, "history")).toEqual([]);
    const keys = (state: NavigatorState) =>
      Object.values(state.stacks).flatMap((stack) => stack.map((entry) => entry.key));
    expect(keys(after).filter((key) => keys(before).includes(key))).toEqual([]);
  });

  it.each<[string, string, readonly Step[], boolean]>([
    ["a detail screen", "/workout/v1", [], true],
    ["a lone root with no tab before it", "/", [], false],
    ["a root with a tab before it", "/", ["navigate:/settings"], true],
    [
      "a root with a tab before it while held",
      "/",
      ["navigate:/ride", { type: "setBackBehavior", backBehavior: "none" }],
      false,
    ],
  ])("canGoBack on %s is %s", (_name, start, steps, expected) => {
    expect(canGoBack(run(start, steps))).toBe(expected);
  });
});

describe("focus counts", () => {
  it("counts each time an entry becomes the focused one, and only then", () => {
    const library = (state: NavigatorState) => state.stacks.library[0]!.focusCount;
    const steps: [Step, number][] = [
      ["push:/workout/v1", 1],
      ["back", 2],
      ["navigate:/library", 2], // already focused: no new focus
      ["navigate:/settings", 2],
      ["back", 3],
      ["push:/harness", 3],
    ];
    let state = initialNavigatorState("/library");
    expect(library(state)).toBe(1);
    for (const [step, count] of steps) {
      state = reduceNavigator(state, action(step));
      expect([step, library(state)]).toEqual([step, count]);
    }
  });

  it("a lower screen keeps its entry (and so stays mounted) under a detail", () => {
    const start = initialNavigatorState("/library");
    const below = start.stacks.library[0]!.key;
    const pushed = reduceNavigator(start, action("push:/workout/v1"));
    expect(pushed.stacks.library[0]!.key).toBe(below);
    expect(focusedEntry(pushed).key).not.toBe(below);
    const popped = reduceNavigator(pushed, action("navigate:/library"));
    expect(focusedEntry(popped).key).toBe(below);
  });
});

describe("the store instance", () => {
  it("mirrors the focused href and tells subscribers only about changes", () => {
    const hrefs: string[] = [];
    const store = createNavigatorStore({
      initialHref: "/history/r1",
      onHrefChange: (h) => hrefs.push(h),
    });
    let told = 0;
    const stop = store.subscribe(() => (told += 1));
    store.back();
    store.push("/harness");
    store.navigate("/history");
    store.push("/workout/v1?from=x");
    stop();
    store.back();
    // The last back, unheard, pops the library's own stack.
    expect(hrefs).toEqual(["/history", "/workout/v1?from=x", "/library"]);
    expect(told).toBe(2);
    expect(focusedHref(store.getState())).toBe("/library");
    expect(store.canGoBack()).toBe(true);
  });

  it("two stores do not share state", () => {
    const a = createNavigatorStore({ initialHref: "/library" });
    const b = createNavigatorStore({ initialHref: "/library" });
    a.push("/workout/v1");
    expect(focusedHref(a.getState())).toBe("/workout/v1");
    expect(focusedHref(b.getState())).toBe("/library");
  });
});
