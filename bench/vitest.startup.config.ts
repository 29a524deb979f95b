// Start-up of the real program on an X server of its own: not part of `make test`.
// Run: npx vitest run --config bench/vitest.startup.config.ts
import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    include: ["bench/startup.run.ts"],
    environment: "node",
    setupFiles: ["e2e/testing/display.ts"],
    testTimeout: 3600000,
    hookTimeout: 120000,
  },
});
