import { defineConfig } from "vitest/config";

// Tests that drive Debian's Chromium through playwright-core.
export default defineConfig({
  test: {
    include: ["web/**/*.browser.test.ts"],
    environment: "node",
    testTimeout: 60000,
    hookTimeout: 60000,
    fileParallelism: false,
  },
});
