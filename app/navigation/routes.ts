// The route table. Route files are named as on disk: a name in parentheses is a group that adds
// no segment to the path, a name in brackets is a parameter (one non-empty path segment).
// Every route belongs to one tab; a tab with a stack has an initial screen at its bottom.

export type TabName = "home" | "library" | "ride" | "history" | "settings";

export type RouteName =
  | "index"
  | "library"
  | "create-workout"
  | "workout/[versionId]"
  | "preflight/[versionId]"
  | "results/[rideId]"
  | "ride"
  | "history/index"
  | "history/[rideId]"
  | "settings";

export interface RouteDefinition {
  readonly name: RouteName;
  readonly file: string;
  /** Path segments; ":name" is a parameter. */
  readonly pattern: readonly string[];
  readonly tab: TabName;
  /** The route's segments as the router names them: its group or stack, then its file. */
  readonly segments: readonly string[];
}

const route = (
  name: RouteName,
  file: string,
  pattern: string,
  tab: TabName,
  segments: readonly string[],
): RouteDefinition =>
  Object.freeze({
    name,
    file,
    pattern: Object.freeze(pattern.split("/").filter(Boolean)),
    tab,
    segments: Object.freeze([...segments]),
  });

export const ROUTES: readonly RouteDefinition[] = Object.freeze([
  route("index", "index", "/", "home", []),
  route("library", "(library)/library", "/library", "library", ["(library)", "library"]),
  route("create-workout", "(library)/create-workout", "/create-workout", "library", [
    "(library)",
    "create-workout",
  ]),
  route("workout/[versionId]", "(library)/workout/[versionId]", "/workout/:versionId", "library", [
    "(library)",
    "workout",
    "[versionId]",
  ]),
  route(
    "preflight/[versionId]",
    "(library)/preflight/[versionId]",
    "/preflight/:versionId",
    "library",
    ["(library)", "preflight", "[versionId]"],
  ),
  route("results/[rideId]", "(library)/results/[rideId]", "/results/:rideId", "library", [
    "(library)",
    "results",
    "[rideId]",
  ]),
  route("ride", "ride", "/ride", "ride", ["ride"]),
  route("history/index", "history/index", "/history", "history", ["history"]),
  route("history/[rideId]", "history/[rideId]", "/history/:rideId", "history", [
    "history",
    "[rideId]",
  ]),
  route("settings", "settings", "/settings", "settings", ["settings"]),
]);

/** The screen each tab starts with and returns to when its stack is dismissed. */
export const TAB_ROOTS: Readonly<Record<TabName, RouteName>> = Object.freeze({
  home: "index",
  library: "library",
  ride: "ride",
  history: "history/index",
  settings: "settings",
});

export const TAB_HREFS: Readonly<Record<TabName, string>> = Object.freeze({
  home: "/",
  library: "/library",
  ride: "/ride",
  history: "/history",
  settings: "/settings",
});

export type RouteParams = Readonly<Record<string, string>>;

export interface MatchedRoute {
  readonly route: RouteDefinition;
  /** The path parameters, then the query parameters that do not clash with them. */
  readonly params: RouteParams;
  /** The path alone, as matched (parameters encoded). */
  readonly path: string;
}

const BASE = "http://app.invalid";

export function routeDefinition(name: RouteName): RouteDefinition {
  return ROUTES.find((candidate) => candidate.name === name)!;
}

function decodeSegment(segment: string): string | null {
  try {
    return decodeURIComponent(segment);
  } catch {
    return null;
  }
}

function matchPattern(
  pattern: readonly string[],
  segments: readonly string[],
): Record<string, string> | null {
  if (pattern.length !== segments.length) return null;
  const params: Record<string, string> = {};
  for (let i = 0; i < pattern.length; i += 1) {
    const expected = pattern[i]!;
    const actual = segments[i]!;
    if (expected.startsWith(":")) {
      const value = decodeSegment(actual);
      if (value === null || value === "") return null;
      params[expected.slice(1)] = value;
    } else if (expected !== actual) return null;
  }
  return params;
}

/** The route an href names, or null for a path no route has. */
export function matchHref(href: string): MatchedRoute | null {
  let url: URL;
  try {
    url = new URL(href, BASE);
  } catch {
    return null;
  }
  if (url.origin !== BASE) return null;
  const segments = url.pathname.split("/").filter((segment, i, all) => {
    // One trailing slash names the same path.
    return !(segment === "" && (i === 0 || i === all.length - 1));
  });
  if (segments.includes("")) return null;
  for (const candidate of ROUTES) {
    const pathParams = matchPattern(candidate.pattern, segments);
    if (!pathParams) continue;
    const params: Record<string, string> = {};
    for (const [key, value] of url.searchParams) if (!(key in params)) params[key] = value;
    Object.assign(params, pathParams);
    return { route: candidate, params: Object.freeze(params), path: pathOf(candidate, params) };
  }
  return null;
}

/** The path of a route with its parameters filled in. */
export function pathOf(route: RouteDefinition, params: RouteParams): string {
  const parts = route.pattern.map((part) =>
    part.startsWith(":") ? encodeURIComponent(params[part.slice(1)] ?? "") : part,
  );
  return `/${parts.join("/")}`;
}

/** The href of a route: its path and, in a stable order, the parameters that are not in it. */
export function hrefOf(route: RouteDefinition, params: RouteParams): string {
  const inPath = new Set(
    route.pattern.filter((part) => part.startsWith(":")).map((part) => part.slice(1)),
  );
  const query = new URLSearchParams();
  for (const key of Object.keys(params).sort()) if (!inPath.has(key)) query.set(key, params[key]!);
  const search = query.toString();
  return search ? `${pathOf(route, params)}?${search}` : pathOf(route, params);
}
