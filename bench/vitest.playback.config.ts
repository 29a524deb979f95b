// The playback benchmark (playback.bench.ts) in the program's webview or Chromium: not part of `make test`.
import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    include: [],
    benchmark: { include: ["bench/playback.bench.ts"] },
    testTimeout: 600_000,
    hookTimeout: 600_000,
  },
});
