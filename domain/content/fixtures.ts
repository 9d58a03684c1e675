// Test fixtures: ride contents built from compact segment lists, and generated valid contents.
import fc from "fast-check";
import { sha256Text } from "../hashing/sha256";
import {
  computeContentHash,
  type FtpAssessmentProtocol,
  type RideContent,
  type TimedInstruction,
  type WorkoutSegment,
} from "./ride-content";

export const VERSION_ID = "0190a1b2-c3d4-7e5f-8a6b-7c8d9e0f1a2b";

/** [durationSeconds, startFtpPercent, endFtpPercent] per segment. */
export type SegmentTuple = readonly [number, number, number];

export function segmentsOf(tuples: readonly SegmentTuple[]): WorkoutSegment[] {
  let startTick = 0;
  return tuples.map(([durationSeconds, startFtpPercent, endFtpPercent]) => {
    const segment = { startTick, durationSeconds, startFtpPercent, endFtpPercent };
    startTick += durationSeconds;
    return segment;
  });
}

export function contentOf(
  tuples: readonly SegmentTuple[],
  extra: {
    timedInstructions?: TimedInstruction[];
    ftpAssessmentProtocol?: FtpAssessmentProtocol;
    workoutVersionId?: string;
  } = {},
): RideContent {
  const draft = {
    workoutVersionId: extra.workoutVersionId ?? VERSION_ID,
    contentSchemaVersion: 1,
    segments: segmentsOf(tuples),
    ...(extra.timedInstructions && { timedInstructions: extra.timedInstructions }),
    ...(extra.ftpAssessmentProtocol && { ftpAssessmentProtocol: extra.ftpAssessmentProtocol }),
  };
  return { ...draft, contentHash: computeContentHash(draft, sha256Text) };
}

const hex = (length: number) =>
  fc.string({ unit: fc.constantFrom(..."0123456789abcdef"), minLength: length, maxLength: length });

export const uuidV7Arbitrary = fc
  .tuple(hex(8), hex(4), hex(3), fc.constantFrom("8", "9", "a", "b"), hex(3), hex(12))
  .map(([a, b, c, v, d, e]) => `${a}-${b}-7${c}-${v}${d}-${e}`);

const percent = fc.integer({ min: 0, max: 3000 }).map((tenths) => tenths / 10);

/** Valid ride contents: 1–60 segments of up to 360 s (60 s at least in all), cues, a protocol. */
export const rideContentArbitrary: fc.Arbitrary<RideContent> = fc
  .record({
    workoutVersionId: uuidV7Arbitrary,
    tuples: fc.array(fc.tuple(fc.integer({ min: 1, max: 360 }), percent, percent), {
      minLength: 1,
      maxLength: 60,
    }),
    cues: fc.option(
      fc.array(fc.tuple(fc.nat(), fc.string({ minLength: 1, maxLength: 40, unit: "grapheme" })), {
        maxLength: 20,
      }),
      { nil: undefined },
    ),
    protocol: fc.option(fc.tuple(fc.constantFrom(1, 2), fc.nat(), fc.nat()), { nil: undefined }),
  })
  .map(({ workoutVersionId, tuples, cues, protocol }) => {
    const total = tuples.reduce((sum, [duration]) => sum + duration, 0);
    const padded: SegmentTuple[] = tuples.map((definition, i) =>
      i === 0 && total < 60
        ? [definition[0] + 60 - total, definition[1], definition[2]]
        : definition,
    );
    const duration = Math.max(total, 60);
    const timedInstructions = cues?.map(([tick, text]) => ({
      tickSeconds: tick % (duration + 1),
      text,
    }));
    let ftpAssessmentProtocol: FtpAssessmentProtocol | undefined;
    if (protocol !== undefined) {
      const [protocolVersion, a, b] = protocol;
      const start = a % (duration - 59);
      const end = start + 60 + (b % (duration - start - 59));
      ftpAssessmentProtocol = {
        protocolVersion,
        scoredIntervalStartTick: start,
        scoredIntervalEndTick: end,
        rule: "ramp_75_best_rolling_60s",
      };
    }
    return contentOf(padded, {
      workoutVersionId,
      ...(timedInstructions && { timedInstructions }),
      ...(ftpAssessmentProtocol && { ftpAssessmentProtocol }),
    });
  });
