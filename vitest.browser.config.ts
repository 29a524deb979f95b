// The browser tests, which drive Debian's Chromium through playwright-core.
import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    include: ["web/**/*.browser.test.ts"],
    environment: "node",
    // A guard against a hang, wide enough for the heaviest test (an export, a
    // two-hour sound track) on a loaded two-core machine.
    testTimeout: 300_000,
    hookTimeout: 300_000,
    fileParallelism: false,
  },
});
