// Memory of pop-out panel windows in the real program under Xvfb: not part of `make test`.
// Run: xvfb-run -a -s "-screen 0 1920x1080x24" npx vitest run --config bench/vitest.popout.config.ts
import { defineConfig } from "vitest/config";

export default defineConfig({
  test: { include: ["bench/popoutMemory.run.ts"], environment: "node", testTimeout: 600000, hookTimeout: 120000 },
});
