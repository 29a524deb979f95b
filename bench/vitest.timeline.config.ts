import { defineConfig } from "vitest/config";

// The timeline canvas benchmark: timed inside Chromium, reported as ratios.
export default defineConfig({
  test: { include: ["bench/timelineCanvas.bench.ts"], environment: "node", testTimeout: 120_000, hookTimeout: 120_000 },
});
