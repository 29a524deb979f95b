// The end-to-end tests of the real shell binary through WebKitWebDriver.
import { availableParallelism } from "node:os";
import { defineConfig } from "vitest/config";

// Each file has its own Xvfb (e2e/testing/display.ts), ports and private HOME, so files run side
// by side: two at a time on two cores, three on more; E2E_JOBS overrides.
const jobs = Number(process.env.E2E_JOBS) || (availableParallelism() > 2 ? 3 : 2);

export default defineConfig({
  test: {
    include: ["e2e/**/*.test.ts"],
    environment: "node",
    globalSetup: ["e2e/testing/globalSetup.ts"],
    setupFiles: ["e2e/testing/display.ts"],
    pool: "forks",
    fileParallelism: true,
    maxWorkers: jobs,
    // A guard against a hang, wide enough for the longest journey through the
    // program on a loaded two-core machine.
    testTimeout: 300_000,
    hookTimeout: 300_000,
  },
});
