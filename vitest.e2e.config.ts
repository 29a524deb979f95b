import { defineConfig } from "vitest/config";

// End-to-end tests of the real shell binary under Xvfb + WebKitWebDriver.
export default defineConfig({
  test: {
    include: ["e2e/**/*.test.ts"],
    environment: "node",
    testTimeout: 120000,
    hookTimeout: 120000,
    fileParallelism: false,
    // A real GUI under a shared Xvfb: one rare failure without an error report was seen; a second
    // run of the test with a fresh app tells a flaw in the product from one in the environment.
    retry: 1,
  },
});
