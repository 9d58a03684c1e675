// Generated valid records in their wire form (keys in wire order) for round-trip tests.
import fc from "fast-check";
import { uuidV7Arbitrary } from "../content/fixtures";

const hex = (length: number) =>
  fc.string({ unit: fc.constantFrom(..."0123456789abcdef"), minLength: length, maxLength: length });

export const riderAccountIdArbitrary = fc
  .tuple(
    hex(8),
    hex(4),
    fc.constantFrom(..."12345678"),
    hex(3),
    fc.constantFrom(..."89ab"),
    hex(3),
    hex(12),
  )
  .map(([a, b, version, c, variant, d, e]) => `${a}-${b}-${version}${c}-${variant}${d}-${e}`);

export const utcInstantArbitrary = fc
  .tuple(
    fc.integer({ min: Date.UTC(1970, 0, 1), max: Date.UTC(2200, 0, 1) }),
    fc.constantFrom("full", "seconds", "tenths"),
  )
  .map(([ms, form]) => {
    const text = new Date(ms).toISOString();
    if (form === "seconds") return text.slice(0, 19) + "Z";
    if (form === "tenths") return text.slice(0, 21) + "Z";
    return text;
  });

const sha256Arbitrary = hex(64);
const wattsArbitrary = fc.integer({ min: 1, max: 20_000_000 }).map((n) => n / 10_000);
const figure = fc.option(
  fc.double({ min: 0, max: 1e6, noNaN: true, noDefaultInfinity: true }).map((x) => Math.abs(x)),
);
const nonNegative = fc
  .double({ min: 0, max: 1e6, noNaN: true, noDefaultInfinity: true })
  .map((x) => Math.abs(x));

export const riderProfileArbitrary = fc.record(
  {
    accountId: riderAccountIdArbitrary,
    currentFtpRecordId: fc.option(uuidV7Arbitrary),
    unitSystem: fc.constantFrom("metric", "imperial"),
    interfaceLocale: fc.constantFrom("es-MX", "en"),
    displayName: fc.string({ minLength: 1, unit: "binary" }),
    profileRevision: fc.integer({ min: 1, max: 2 ** 40 }),
  },
  {
    requiredKeys: [
      "accountId",
      "currentFtpRecordId",
      "unitSystem",
      "interfaceLocale",
      "profileRevision",
    ],
  },
);

export const ftpRecordArbitrary = fc.record({
  id: uuidV7Arbitrary,
  riderId: riderAccountIdArbitrary,
  watts: wattsArbitrary,
  recordedAt: utcInstantArbitrary,
  source: fc.constantFrom("manual", "assessment_accepted"),
});

export const ftpSuggestionArbitrary = fc.record({
  watts: wattsArbitrary,
  ruleVersion: fc.integer({ min: 1, max: 9 }),
  computedFromRideId: uuidV7Arbitrary,
});

export const rideRecordingArbitrary = fc.record({
  id: uuidV7Arbitrary,
  riderId: riderAccountIdArbitrary,
  workoutVersionId: uuidV7Arbitrary,
  ftpRecordId: uuidV7Arbitrary,
  startedAt: utcInstantArbitrary,
  status: fc.constantFrom("recording", "finalizing"),
});

export const pendingDeletionArbitrary = fc.record({
  rideId: uuidV7Arbitrary,
  riderId: riderAccountIdArbitrary,
  state: fc.constantFrom("pending", "verified_gone"),
});

export const localRideArbitrary = fc.record({
  rideId: uuidV7Arbitrary,
  workoutVersionId: uuidV7Arbitrary,
  contentHash: sha256Arbitrary,
  ftpRecordId: uuidV7Arbitrary,
  ftpWatts: fc.integer({ min: 1, max: 2000 }),
  intensityPercent: fc.integer({ min: 1, max: 300 }),
  outcome: fc.constantFrom("completed", "ended_early"),
  startedAt: utcInstantArbitrary,
  endedAt: utcInstantArbitrary,
  plannedSeconds: fc.nat(),
  activeSeconds: fc.integer({ min: 1, max: 21_600 }),
  elapsedSeconds: fc.nat(),
  completionRatio: fc.double({ min: 0, max: 1, noNaN: true }).map((x) => Math.abs(x)),
  averagePowerWatts: figure,
  normalizedPowerWatts: figure,
  maxPowerWatts: figure,
  kilojoules: nonNegative,
  intensityFactor: figure,
  tss: figure,
  averageCadenceRpm: figure,
  maxCadenceRpm: figure,
  averageHeartRateBpm: figure,
  maxHeartRateBpm: figure,
  ftpSuggestion: fc.option(
    fc.record({
      watts: fc.integer({ min: 1, max: 600 }),
      ruleVersion: fc.integer({ min: 1, max: 2 }),
    }),
  ),
  fit: fc.record({ byteCount: fc.integer({ min: 1, max: 2 ** 31 }), sha256: sha256Arbitrary }),
  finalizedAt: utcInstantArbitrary,
});
