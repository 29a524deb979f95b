// The first press of play in the real program, on an X server of its own: not part of `make test`.
// Run: npx vitest run --config bench/vitest.firstPlay.config.ts
import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    include: ["bench/firstPlay.run.ts"],
    environment: "node",
    setupFiles: ["e2e/testing/display.ts"],
    testTimeout: 1_800_000,
    hookTimeout: 300_000,
  },
});
