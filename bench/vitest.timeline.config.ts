// The timeline canvas benchmark (timelineCanvas.bench.ts), timed inside Chromium and reported as ratios: not part of `make test`.
import { defineConfig } from "vitest/config";

export default defineConfig({
  test: { include: ["bench/timelineCanvas.bench.ts"], environment: "node", testTimeout: 120_000, hookTimeout: 120_000 },
});
