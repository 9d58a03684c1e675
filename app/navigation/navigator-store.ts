// The navigator: one stack per tab, the selected tab and the tabs visited before it. Every
// transition is `reduceNavigator(state, action)`, a pure function; the store instance only
// holds the state, tells subscribers and mirrors the focused route into the address bar.
//
// Stacks: every tab's stack has its initial screen at the bottom (a deep link or a push from
// another tab puts it there), so going back from a detail screen always has somewhere to go.
//   push(href)       another entry on the href's tab; from another tab: [root, entry]
//   navigate(href)   pop to an entry of the same path (its parameters replaced), else push;
//                    a tab root's parameters are reset to the href's, so pressing a tab or
//                    navigating to its href pops that tab to its first screen
//   replace(href)    drop the current entry unless it is a root, then navigate
//   dismissTo(href)  pop to an entry of the same path in the current stack, else replace
//   back             pop; at a root, under "history", return to the previously visited tab
//   reset            back to a fresh start at "/" (another account must not find these stacks)
// An href no route has changes nothing. Each entry counts how often it became the focused one
// (the top of the selected tab), so screens can reload when they regain focus.
import {
  TAB_ROOTS,
  hrefOf,
  matchHref,
  pathOf,
  routeDefinition,
  type MatchedRoute,
  type RouteName,
  type RouteParams,
  type TabName,
} from "./routes";

export interface NavigatorEntry {
  readonly key: string;
  readonly route: RouteName;
  readonly params: RouteParams;
  readonly focusCount: number;
}

export type BackBehavior = "history" | "none";

export interface NavigatorState {
  readonly tab: TabName;
  readonly stacks: Readonly<Record<TabName, readonly NavigatorEntry[]>>;
  /** Tabs visited before the selected one, oldest first; none appears twice. */
  readonly tabHistory: readonly TabName[];
  readonly backBehavior: BackBehavior;
  readonly nextKey: number;
}

export type NavigatorAction =
  | { readonly type: "push" | "navigate" | "replace" | "dismissTo"; readonly href: string }
  | { readonly type: "back" }
  | { readonly type: "reset" }
  | { readonly type: "setBackBehavior"; readonly backBehavior: BackBehavior };

export const START_HREF = "/";

function emptyStacks(): Record<TabName, readonly NavigatorEntry[]> {
  return { home: [], library: [], ride: [], history: [], settings: [] };
}

function entry(state: NavigatorState, match: MatchedRoute): [NavigatorEntry, number] {
  const key = `${match.route.name}-${state.nextKey}`;
  return [{ key, route: match.route.name, params: match.params, focusCount: 0 }, state.nextKey + 1];
}

function rootEntry(state: NavigatorState, tab: TabName): [NavigatorEntry, number] {
  const existing = state.stacks[tab][0];
  if (existing) return [existing, state.nextKey];
  const match = matchHref(hrefOf(routeDefinition(TAB_ROOTS[tab]), {}))!;
  return entry(state, match);
}

const samePath = (candidate: NavigatorEntry, match: MatchedRoute) =>
  candidate.route === match.route.name &&
  pathOf(routeDefinition(candidate.route), candidate.params) === match.path;

/** The focused entry: the top of the selected tab's stack. */
export function focusedEntry(state: NavigatorState): NavigatorEntry {
  const stack = state.stacks[state.tab];
  return stack[stack.length - 1]!;
}

export function focusedHref(state: NavigatorState): string {
  const top = focusedEntry(state);
  return hrefOf(routeDefinition(top.route), top.params);
}

/** Whether `back` would change anything. */
export function canGoBack(state: NavigatorState): boolean {
  if (state.stacks[state.tab].length > 1) return true;
  return state.backBehavior === "history" && state.tabHistory.length > 0;
}

function selectTab(state: NavigatorState, tab: TabName): NavigatorState {
  if (tab === state.tab) return state;
  const tabHistory = [...state.tabHistory.filter((t) => t !== tab && t !== state.tab), state.tab];
  return { ...state, tab, tabHistory };
}

function withStack(
  state: NavigatorState,
  tab: TabName,
  stack: readonly NavigatorEntry[],
  nextKey = state.nextKey,
): NavigatorState {
  return { ...selectTab(state, tab), stacks: { ...state.stacks, [tab]: stack }, nextKey };
}

function push(state: NavigatorState, match: MatchedRoute): NavigatorState {
  const tab = match.route.tab;
  if (TAB_ROOTS[tab] === match.route.name) return navigate(state, match);
  if (tab === state.tab) {
    const [pushed, nextKey] = entry(state, match);
    return withStack(state, tab, [...state.stacks[tab], pushed], nextKey);
  }
  const [root, afterRoot] = rootEntry(state, tab);
  const [pushed, nextKey] = entry({ ...state, nextKey: afterRoot }, match);
  return withStack(state, tab, [resetParams(root), pushed], nextKey);
}

function resetParams(root: NavigatorEntry, params: RouteParams = {}): NavigatorEntry {
  return { ...root, params };
}

function navigate(state: NavigatorState, match: MatchedRoute): NavigatorState {
  const tab = match.route.tab;
  if (TAB_ROOTS[tab] === match.route.name) {
    const [root, nextKey] = rootEntry(state, tab);
    return withStack(state, tab, [resetParams(root, match.params)], nextKey);
  }
  const stack = state.stacks[tab];
  const at = stack.findIndex((candidate) => samePath(candidate, match));
  if (at < 0) return push(state, match);
  const kept = stack.slice(0, at + 1);
  kept[at] = { ...kept[at]!, params: match.params };
  return withStack(state, tab, kept);
}

function replace(state: NavigatorState, match: MatchedRoute): NavigatorState {
  const stack = state.stacks[state.tab];
  const dropped = stack.length > 1 ? withStack(state, state.tab, stack.slice(0, -1)) : state;
  return navigate(dropped, match);
}

function dismissTo(state: NavigatorState, match: MatchedRoute): NavigatorState {
  if (match.route.tab === state.tab) {
    const stack = state.stacks[state.tab];
    if (stack.some((candidate) => samePath(candidate, match))) return navigate(state, match);
  }
  return replace(state, match);
}

function back(state: NavigatorState): NavigatorState {
  const stack = state.stacks[state.tab];
  if (stack.length > 1) return withStack(state, state.tab, stack.slice(0, -1));
  if (state.backBehavior !== "history" || state.tabHistory.length === 0) return state;
  const previous = state.tabHistory[state.tabHistory.length - 1]!;
  return { ...state, tab: previous, tabHistory: state.tabHistory.slice(0, -1) };
}

/** Counts a focus for the entry that became the focused one. */
function countFocus(before: NavigatorState | null, after: NavigatorState): NavigatorState {
  const top = focusedEntry(after);
  if (before && focusedEntry(before).key === top.key) return after;
  const stack = after.stacks[after.tab].map((candidate) =>
    candidate.key === top.key ? { ...candidate, focusCount: candidate.focusCount + 1 } : candidate,
  );
  return { ...after, stacks: { ...after.stacks, [after.tab]: stack } };
}

/** The state a start at `href` gives: an unknown path starts at "/". */
export function initialNavigatorState(href: string = START_HREF, firstKey = 0): NavigatorState {
  const blank: NavigatorState = {
    tab: "home",
    stacks: emptyStacks(),
    tabHistory: [],
    backBehavior: "history",
    nextKey: firstKey,
  };
  const match = matchHref(href) ?? matchHref(START_HREF)!;
  const started = { ...navigate(blank, match), tabHistory: [] };
  return countFocus(null, started);
}

export function reduceNavigator(state: NavigatorState, action: NavigatorAction): NavigatorState {
  const next = step(state, action);
  // A transition that changes nothing answers the same state, so nobody re-renders.
  return JSON.stringify(next) === JSON.stringify(state) ? state : next;
}

function step(state: NavigatorState, action: NavigatorAction): NavigatorState {
  switch (action.type) {
    case "back":
      return countFocus(state, back(state));
    case "reset":
      // Keys go on counting, so no screen of the old stacks is taken for a new one.
      return {
        ...initialNavigatorState(START_HREF, state.nextKey),
        backBehavior: state.backBehavior,
      };
    case "setBackBehavior":
      return action.backBehavior === state.backBehavior
        ? state
        : { ...state, backBehavior: action.backBehavior };
    default: {
      const match = matchHref(action.href);
      if (!match) return state;
      const transition = { push, navigate, replace, dismissTo }[action.type];
      return countFocus(state, transition(state, match));
    }
  }
}

export interface NavigatorStore {
  getState(): NavigatorState;
  subscribe(listener: () => void): () => void;
  dispatch(action: NavigatorAction): void;
  push(href: string): void;
  navigate(href: string): void;
  replace(href: string): void;
  dismissTo(href: string): void;
  back(): void;
  canGoBack(): boolean;
}

export interface NavigatorStoreOptions {
  readonly initialHref?: string;
  /** Called with the focused href whenever it changes (the address bar's mirror); the
   * start's own href is left as the page was opened. */
  readonly onHrefChange?: (href: string) => void;
}

export function createNavigatorStore(options: NavigatorStoreOptions = {}): NavigatorStore {
  let state = initialNavigatorState(options.initialHref);
  const listeners = new Set<() => void>();
  let mirrored = focusedHref(state);
  const mirror = () => {
    const href = focusedHref(state);
    if (href !== mirrored) options.onHrefChange?.(href);
    mirrored = href;
  };
  const dispatch = (action: NavigatorAction) => {
    const next = reduceNavigator(state, action);
    if (next === state) return;
    state = next;
    mirror();
    for (const listener of [...listeners]) listener();
  };
  return {
    getState: () => state,
    subscribe(listener) {
      listeners.add(listener);
      return () => void listeners.delete(listener);
    },
    dispatch,
    push: (href) => dispatch({ type: "push", href }),
    navigate: (href) => dispatch({ type: "navigate", href }),
    replace: (href) => dispatch({ type: "replace", href }),
    dismissTo: (href) => dispatch({ type: "dismissTo", href }),
    back: () => dispatch({ type: "back" }),
    canGoBack: () => canGoBack(state),
  };
}
