import { defineConfig } from "vitest/config";

// Unit and cross-tier tests of the web tier. End-to-end runs have their own config under e2e/.
export default defineConfig({
  test: {
    include: ["{apps,domain,ftms,fit,app,dev,tests}/**/*.test.{ts,tsx}"],
    exclude: ["node_modules/**", "build/**", "e2e/**"],
    environment: "node",
    testTimeout: 20_000,
  },
});
