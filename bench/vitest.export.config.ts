// The in-page export against the desktop render (inPageExport.window.ts): not part of `make test`.
import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    include: ["bench/inPageExport.window.ts"],
    environment: "node",
    setupFiles: ["e2e/testing/display.ts"],
    testTimeout: 3_600_000,
    hookTimeout: 300_000,
  },
});
