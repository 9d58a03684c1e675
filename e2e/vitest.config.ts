import { defineConfig } from "vitest/config";

// End-to-end tests of the real app, driven through WebKitWebDriver. The app is a single
// instance, so files and tests run one after another.
export default defineConfig({
  test: {
    include: ["e2e/**/*.test.ts"],
    environment: "node",
    fileParallelism: false,
    sequence: { concurrent: false },
    testTimeout: 60_000,
    hookTimeout: 60_000,
  },
});
