// Once per end-to-end run, before the files start side by side: the XTest
// helper is compiled once and every file uses that build.
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { removeDir } from "./harness";
import { compileXInput, XINPUT_ENV } from "./xinput";

export default function setup(): () => void {
  const dir = mkdtempSync(join(tmpdir(), "sw-e2e-run-"));
  process.env[XINPUT_ENV] = compileXInput(dir);
  return () => removeDir(dir);
}
