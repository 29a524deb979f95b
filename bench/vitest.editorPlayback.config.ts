// Playback in the real editor window against the bare page and the system's
// players, on an X server of its own: not part of `make test`.
// Run: npx vitest run --config bench/vitest.editorPlayback.config.ts
import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    include: ["bench/editorPlayback.run.ts"],
    environment: "node",
    setupFiles: ["e2e/testing/display.ts"],
    testTimeout: 1_800_000,
    hookTimeout: 900_000,
  },
});
