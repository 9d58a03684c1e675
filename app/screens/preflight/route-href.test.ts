import { describe, expect, it } from "vitest";
import { hrefOf, type RouteHref } from "./route-href";

describe("navigation target as href", () => {
  it.each<[string, RouteHref, string]>([
    ["a plain path", { pathname: "/library" }, "/library"],
    [
      "query parameters",
      { pathname: "/ride", params: { versionId: "v 1" } },
      "/ride?versionId=v+1",
    ],
    [
      "a segment and a query",
      { pathname: "/results/[rideId]", params: { rideId: "r/1", from: "ride" } },
      "/results/r%2F1?from=ride",
    ],
    ["a section", { pathname: "/settings", params: { section: "ftp" } }, "/settings?section=ftp"],
  ])("%s", (_name, href, text) => {
    expect(hrefOf(href)).toBe(text);
  });
});
