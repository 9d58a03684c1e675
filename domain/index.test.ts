import { describe, expect, it } from "vitest";
import * as domain from "./index";
import { utcInstantParser } from "./validation/units";
import { sha256HexParser } from "./validation/units";

describe("domain index", () => {
  it("exports the path-aware instant and digest parsers, not the payload module's", () => {
    expect(domain.utcInstantParser).toBe(utcInstantParser);
    expect(domain.sha256HexParser).toBe(sha256HexParser);
    expect(domain.utcInstantParser("x", "$.at")).toEqual(
      domain.err([
        domain.issue("$.at", "format", "expected an ISO-8601 UTC instant ending in 'Z'"),
      ]),
    );
  });

  it.each([
    "ok",
    "err",
    "issue",
    "collect",
    "assertNever",
    "atRoot",
    "objectOf",
    "keyPath",
    "createUuidV7",
    "sha256Bytes",
    "sha256Text",
    "canonicalize",
    "canonicalSha256",
    "TIMED_OUT",
    "settleWithin",
    "withinCallDeadline",
    "positiveSecondsParser",
    "parseRideContent",
    "workoutSteps",
    "zoneFocus",
    "buildGeneratedWorkout",
    "classifyFtp",
    "computeFtpSuggestion",
    "getCurrentFtp",
    "asParser",
    "rideSyncParser",
    "EMPTY_RIDE_SYNC",
    "defaultGoal",
    "localRidesParser",
    "toWireLocalRide",
    "DOCUMENT_PAYLOAD_PARSERS",
    "boolean",
    "applyEngineEvent",
    "startAfterPreflightCountdown",
    "ENGINE_JOURNAL_EVENTS",
    "createRideMetricsAccumulator",
    "serializeEngineSnapshot",
    "recoverEndedEngineFromSnapshot",
    "reRooted",
    "parseCatalogWorkout",
    "workoutVersionParser",
    "parseWorkoutVersionPreview",
    "workoutCollectionParser",
    "parseCatalogSnapshot",
    "toWireCatalogSnapshot",
    "parseCatalogPublicationRef",
    "STARTER_COLLECTION_ID",
    "isCurrentVersion",
    "catalogManifestProjection",
    "parseCatalogBundle",
    "CATALOG_SOURCE_KINDS",
  ])("exports %s", (name) => {
    expect(domain).toHaveProperty(name);
  });
});
