import { defineConfig } from "vitest/config";

// End-to-end tests of the real shell binary under Xvfb + WebKitWebDriver.
export default defineConfig({
  test: {
    include: ["e2e/**/*.test.ts"],
    environment: "node",
    testTimeout: 120000,
    hookTimeout: 120000,
    fileParallelism: false,
  },
});
