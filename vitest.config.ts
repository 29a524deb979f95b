import { defineConfig } from "vitest/config";
import { realpathSync } from "node:fs";
import { availableParallelism } from "node:os";
import { searchForWorkspaceRoot } from "vite";
import solid from "vite-plugin-solid";

// Unit tests: pure modules in Node, components opt into jsdom with
// `// @vitest-environment jsdom` at the top of the file.
export default defineConfig({
  plugins: [solid()],
  test: {
    include: ["web/**/*.test.ts", "web/**/*.test.tsx"],
    exclude: ["web/**/*.browser.test.ts", "node_modules/**", "web/dist/**"],
    environment: "node",
    // One worker per core: Vitest's default leaves one core to itself, which
    // on two cores halves the suite's pace while it mostly waits.
    maxWorkers: availableParallelism(),
    // A guard against a test that hangs, not a measure of speed: wide enough
    // for the slowest test on a loaded two-core machine.
    testTimeout: 180_000,
    hookTimeout: 180_000,
  },
  resolve: { conditions: ["development", "browser"] },
  // A worktree's node_modules may be a link to another checkout's: serve from there too.
  server: { fs: { allow: [searchForWorkspaceRoot(process.cwd()), realpathSync("node_modules")] } },
});
