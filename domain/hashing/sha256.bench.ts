// SHA-256 over a whole FIT-sized buffer, beside the platform digest.
import { createHash } from "node:crypto";
import { bench, describe } from "vitest";
import { sha256Bytes, sha256Text } from "./sha256";

const buffer = new Uint8Array(16 * 1024 * 1024);
for (let i = 0; i < buffer.length; i++) buffer[i] = (i * 2654435761) >>> 24;
const journal = '{"kind":"sample","workoutTick":1,"powerWatts":250,"ergOn":true}\n'.repeat(100_000);
const options = { time: 3_000, warmupIterations: 2 };

describe("SHA-256 of 16 MiB", () => {
  bench("own sha256Bytes", () => void sha256Bytes(buffer), options);
  bench(
    "platform digest (baseline)",
    () => void createHash("sha256").update(buffer).digest("hex"),
    options,
  );
});

describe("SHA-256 of a 6 MB journal text", () => {
  bench("own sha256Text", () => void sha256Text(journal), options);
  bench(
    "platform digest (baseline)",
    () => void createHash("sha256").update(journal).digest("hex"),
    options,
  );
});
