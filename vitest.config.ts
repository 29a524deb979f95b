// The page's unit tests: Node for pure modules, jsdom for components.
import { defineConfig } from "vitest/config";
import { readdirSync, readFileSync, realpathSync } from "node:fs";
import { availableParallelism } from "node:os";
import { join } from "node:path";
import { searchForWorkspaceRoot } from "vite";
import solid from "vite-plugin-solid";

const UNIT_TEST = /\.test\.tsx?$/;

function unitTestFiles(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((e) => {
    const path = join(dir, e.name);
    if (e.isDirectory()) return e.name === "dist" ? [] : unitTestFiles(path);
    return UNIT_TEST.test(e.name) && !e.name.endsWith(".browser.test.ts") ? [path] : [];
  });
}

// Files that replace a module or a global, or say they need modules as a
// page load finds them ("// Own module graph: why"), see a module graph of
// their own; the rest share one per worker, which spares importing the
// page's modules again for every file (two thirds of the suite's time on
// two cores).
const OWN_MODULES = /\bvi\.(mock|doMock|stubGlobal|resetModules)\(|\bglobalThis\.\w+\s*=[^=]|^\/\/ Own module graph:/m;
const isolated = unitTestFiles("web").filter((f) => OWN_MODULES.test(readFileSync(f, "utf8")));

// Unit tests: pure modules in Node, components opt into jsdom with
// `// @vitest-environment jsdom` at the top of the file.
export default defineConfig({
  plugins: [solid()],
  test: {
    environment: "node",
    // Workers are threads, cheaper to start than processes, one per core:
    // Vitest's default leaves one core to itself, which on two cores halves
    // the suite's pace while it mostly waits.
    pool: "threads",
    maxWorkers: availableParallelism(),
    // A guard against a test that hangs, not a measure of speed: wide enough
    // for the slowest test on a loaded two-core machine.
    testTimeout: 180_000,
    hookTimeout: 180_000,
    projects: [
      {
        extends: true,
        test: {
          name: "shared",
          include: ["web/**/*.test.ts", "web/**/*.test.tsx"],
          exclude: ["web/**/*.browser.test.ts", "node_modules/**", "web/dist/**", ...isolated],
          isolate: false,
          // One module graph for many files: nothing a test stubs or spies on outlives it.
          restoreMocks: true,
          unstubGlobals: true,
          unstubEnvs: true,
        },
      },
      { extends: true, test: { name: "isolated", include: isolated } },
    ],
  },
  resolve: { conditions: ["development", "browser"] },
  // A worktree's node_modules may be a link to another checkout's: serve from there too.
  server: { fs: { allow: [searchForWorkspaceRoot(process.cwd()), realpathSync("node_modules")] } },
});
