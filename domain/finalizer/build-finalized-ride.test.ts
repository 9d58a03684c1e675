import { beforeAll, describe, expect, it } from "vitest";
import { validateFitFile } from "../../fit/index";
import { sha256Bytes } from "../hashing/sha256";
import type { RecoveredRecording } from "../journal/recover-recording";
import type { JournalLine } from "../journal/journal-line";
import { finalizerOn, sealedRide } from "../../tests/support/finalizer-setup";
import { buildFinalizedRide, type BuildInput } from "./index";

const FINALIZED_AT_MS = Date.UTC(2026, 0, 5, 9, 0, 0, 250);
let recovered: RecoveredRecording;

beforeAll(async () => {
  const { setup } = await sealedRide();
  const f = await finalizerOn(setup.host.store);
  const read = await f.another().recoverRecording();
  if (!read.ok || read.value === null) throw new Error("recover");
  recovered = read.value;
});

const inputOf = (change: Partial<BuildInput> = {}): BuildInput => ({
  metadata: recovered.metadata,
  header: recovered.header,
  entries: recovered.entries,
  snapshot: recovered.snapshot,
  ...change,
});
const build = (change: Partial<BuildInput> = {}, finalizedAtMs = FINALIZED_AT_MS) =>
  buildFinalizedRide(inputOf(change), { sha256Bytes, finalizedAtMs });

const isEvent = (line: JournalLine, name: string) =>
  line.effect.kind === "journalEvent" && line.effect.event === name;

describe("building the finalized ride", () => {
  it("answers a ride that parses, with the bytes its fit fields describe", () => {
    const built = build();
    if (!built.ok) throw new Error(built.reason);
    const { ride, fitBytes } = built.value;
    expect(ride.fit).toEqual({ byteCount: fitBytes.length, sha256: sha256Bytes(fitBytes) });
    const validated = validateFitFile(fitBytes);
    expect(validated.ok && validated.value.totalElapsedSeconds).toBe(ride.elapsedSeconds);
    expect(ride).toMatchObject({
      rideId: recovered.metadata.id,
      workoutVersionId: recovered.metadata.workoutVersionId,
      ftpRecordId: recovered.metadata.ftpRecordId,
      contentHash: recovered.header.contentHash,
      outcome: "ended_early",
      intensityPercent: 105,
      finalizedAt: "2026-01-05T09:00:00.250Z",
      ftpSuggestion: null,
    });
    expect(ride.completionRatio).toBeCloseTo(ride.activeSeconds / 180, 12);
  });

  it("is the same, byte for byte, every time", () => {
    const [a, b] = [build(), build()];
    expect(a.ok && b.ok && a.value.fitBytes).toEqual(b.ok && b.value.fitBytes);
  });

  it("takes the snapshot's intensity when the journal changed none", () => {
    const built = build({
      entries: recovered.entries.filter((line) => !isEvent(line, "intensity-changed")),
      snapshot: { ...recovered.snapshot, intensityPercent: 110 },
    });
    expect(built.ok && built.value.ride.intensityPercent).toBe(110);
  });

  const withoutEnded = () => recovered.entries.filter((line) => !isEvent(line, "ended"));
  const last = () => recovered.entries[recovered.entries.length - 1]!;
  const refusals: [string, () => Partial<BuildInput>, string, number?][] = [
    ["no ended event", () => ({ entries: withoutEnded() }), "no-ended"],
    [
      "a discarded event after the ended one",
      () => ({
        entries: [
          ...recovered.entries,
          {
            seq: last().seq + 1,
            wallMs: last().wallMs,
            effect: { kind: "journalEvent", event: "discarded" },
          },
        ],
      }),
      "no-ended",
    ],
    [
      "a fractional FTP",
      () => ({ header: { ...recovered.header, ftpWatts: 200.5 } }),
      "invalid-fit",
    ],
    [
      "no samples",
      () => ({ entries: recovered.entries.filter((line) => line.effect.kind === "journalEvent") }),
      "invalid-fit",
    ],
    [
      "a planned duration of part seconds",
      () => ({
        snapshot: {
          ...recovered.snapshot,
          content: {
            ...recovered.snapshot.content,
            segments: [
              { startTick: 0, durationSeconds: 90.5, startFtpPercent: 50, endFtpPercent: 50 },
            ],
          },
        },
      }),
      "invalid-ride",
    ],
    [
      "a metadata id that is no ride id",
      () => ({ metadata: { ...recovered.metadata, id: "ride" } }),
      "invalid-ride",
    ],
    ["a finalizing time that is no instant", () => ({}), "invalid-ride", Number.NaN],
  ];
  it.each(refusals)("refuses %s: %s", (_name, change, reason, finalizedAtMs) => {
    expect(build(change(), finalizedAtMs)).toEqual({ ok: false, reason });
  });
});
