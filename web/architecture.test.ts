// The layer rule itself: the project's dependency-cruiser config run on a small
// scratch tree, and the layer list agreeing with the architecture text.
import { execFile } from "node:child_process";
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";

const root = join(__dirname, "..");
const configPath = join(root, ".dependency-cruiser.cjs");
const require = createRequire(import.meta.url);
const layers = require(configPath).layers as { name: string; folders: string[] }[];

/** What `make test` runs: its exit status and what it prints, colours stripped (CI may force them on). */
function checkLayers(cwd: string, paths: string[]): Promise<{ status: number; output: string }> {
  const plain = (text: string) => text.replace(/\x1b\[[0-9;]*m/g, "");
  return new Promise((resolve) => {
    execFile(join(root, "scripts/check-layers"), [cwd, ...paths], { encoding: "utf8" }, (error, stdout) =>
      resolve({ status: error ? Number(error.code ?? 1) : 0, output: plain(stdout) }),
    );
  });
}

/** The violations in the check's output, as "rule from -> to" (a circle's second module is on the next line). */
function violationsIn(output: string): string[] {
  return [...output.matchAll(/error ([\w-]+): (\S+) →\s+(\S+)/g)].map(([, rule, from, to]) => `${rule} ${from} -> ${to}`).sort();
}

// Each test runs the checker over a scratch tree: 20 s and more on a loaded machine.
describe("the layer rule on a scratch tree", { timeout: 300_000 }, () => {
  const dir = mkdtempSync(join(tmpdir(), "layers-"));
  afterAll(() => rmSync(dir, { recursive: true, force: true }));
  const files: Record<string, string> = {
    "web/model/time.ts": "export const FPS = 30;\n",
    "web/model/upward.ts": 'import { store } from "../store/store";\nexport const s = store;\n',
    "web/model/upwardType.ts": 'import type { Store } from "../store/store";\nexport type S = Store;\n',
    "web/ops/a.ts": 'import { b } from "./b";\nexport const a = () => b();\n',
    "web/ops/b.ts": 'import { a } from "./a";\nexport const b = () => a;\n',
    "web/ops/sideways.ts": 'import { x } from "../interchange/x";\nexport const y = x;\n',
    "web/interchange/x.ts": 'import { FPS } from "../model/time";\nexport const x = FPS;\n',
    "web/store/store.ts":
      'import { FPS } from "../model/time";\nexport type Store = { fps: number };\nexport const store: Store = { fps: FPS };\n',
    "web/model/time.test.ts": 'import { store } from "../store/store";\nexport const t = store;\n',
    "web/model/testing/fixture.ts": 'import { store } from "../../store/store";\nexport const f = store;\n',
    "service/src/http.ts":
      'import type { Storage } from "./storage.ts";\nexport class HttpError extends Error {}\nexport type S = Storage;\n',
    "service/src/storage.ts": 'import { HttpError } from "./http.ts";\nexport type Storage = { e: HttpError };\n',
  };
  for (const [path, text] of Object.entries(files)) {
    mkdirSync(dirname(join(dir, path)), { recursive: true });
    writeFileSync(join(dir, path), text);
  }

  // Each run of the check takes tens of seconds on a loaded machine: both run
  // once, side by side, with no time limit, and the tests read their results.
  let broken: { status: number; output: string };
  let kept: { status: number; output: string };
  beforeAll(async () => {
    [broken, kept] = await Promise.all([checkLayers(dir, ["web", "service/src"]), checkLayers(dir, ["web/interchange", "web/store"])]);
  }, 0);

  it("fails with exactly the upward, sideways and circular imports, type-only ones included, tests exempt", () => {
    expect(broken.status).not.toBe(0);
    expect(violationsIn(broken.output)).toEqual([
      "no-circular service/src/http.ts -> service/src/storage.ts",
      "no-circular web/ops/a.ts -> web/ops/b.ts",
      "sideways-from-ops web/ops/sideways.ts -> web/interchange/x.ts",
      "upward-from-model web/model/upward.ts -> web/store/store.ts",
      "upward-from-model web/model/upwardType.ts -> web/store/store.ts",
    ]);
  });

  it("prints the offending import, and passes a tree that keeps the rule", () => {
    expect(broken.output).toContain("upward-from-model: web/model/upward.ts → web/store/store.ts");
    expect(kept).toEqual({ status: 0, output: expect.not.stringContaining("error") });
  });
});

describe("the layers", () => {
  it("are the ones the architecture text lists, in the same order", () => {
    const text = readFileSync(join(root, "docs/architecture.md"), "utf8");
    const listed = [...text.matchAll(/^- \*\*([a-z]+)\*\* \(([^)]*)\)/gm)].map(([, name, paths]) => ({
      name,
      folders: [...paths.matchAll(/`([a-z]+)\/`/g)].map((m) => m[1]),
    }));
    expect(listed).toEqual(layers.map(({ name, folders }) => ({ name, folders })));
  });

  it("cover every folder of the page", () => {
    const folders = readdirSync(join(root, "web"), { withFileTypes: true })
      .filter((e) => e.isDirectory() && e.name !== "dist")
      .map((e) => e.name)
      .sort();
    expect(folders).toEqual(layers.flatMap((l) => l.folders).sort());
  });
});
