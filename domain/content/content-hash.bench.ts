// Canonical hashing and planned metrics over the 5,000 largest generated contents, beside
// JSON.stringify with the platform digest. The canonical hash should stay within 4× of that.
import { createHash } from "node:crypto";
import fc from "fast-check";
import { bench, describe } from "vitest";
import { canonicalSha256 } from "../hashing/canonical-json";
import { sha256Text } from "../hashing/sha256";
import { rideContentArbitrary } from "./fixtures";
import {
  plannedIntensityFactor,
  plannedKilojoules,
  plannedNormalizedPowerWatts,
  plannedTss,
  zoneFocus,
} from "./planned-metrics";

const largest = fc
  .sample(rideContentArbitrary, { numRuns: 20_000, seed: 20_260_101 })
  .map((content) => ({ content, size: JSON.stringify(content).length }))
  .sort((a, b) => b.size - a.size)
  .slice(0, 5_000)
  .map(({ content }) => content);

const nodeSha256 = (text: string) => createHash("sha256").update(text).digest("hex");
const options = { time: 3_000, warmupIterations: 2 };
const at = { ftpWatts: 250, intensityPercent: 100 };

describe("5,000 largest generated contents", () => {
  bench(
    "canonicalSha256 with the own SHA-256",
    () => {
      for (const content of largest) canonicalSha256(content, sha256Text);
    },
    options,
  );
  bench(
    "canonicalSha256 with the platform SHA-256",
    () => {
      for (const content of largest) canonicalSha256(content, nodeSha256);
    },
    options,
  );
  bench(
    "JSON.stringify with the platform SHA-256 (baseline)",
    () => {
      for (const content of largest) nodeSha256(JSON.stringify(content));
    },
    options,
  );
  bench(
    "NP, IF, TSS, kJ and zone focus",
    () => {
      for (const content of largest) {
        plannedNormalizedPowerWatts(content, at);
        plannedIntensityFactor(content, at);
        plannedTss(content, at);
        plannedKilojoules(content, at);
        zoneFocus(content);
      }
    },
    options,
  );
});
