import { defineConfig } from "vitest/config";

// Dates are written in the system's time zone; every run sees the same one, set before the
// test workers start so that each of them inherits it.
process.env.TZ = "America/Mexico_City";

// Unit and cross-tier tests of the web tier. End-to-end runs have their own config under e2e/.
export default defineConfig({
  test: {
    include: ["{apps,domain,ftms,fit,app,dev,tests}/**/*.test.{ts,tsx}"],
    exclude: ["node_modules/**", "build/**", "e2e/**"],
    environment: "node",
    testTimeout: 20_000,
  },
});
