// A monitor's graded picture in the program's webview: not part of `make test`.
// Run: xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" npx vitest run --config bench/vitest.monitorShader.config.ts
import { defineConfig } from "vitest/config";

export default defineConfig({
  test: { include: ["bench/monitorShader.run.ts"], environment: "node", testTimeout: 1_800_000, hookTimeout: 120_000 },
});
