// Builds the XTest helper once per test file.
import { execFileSync } from "node:child_process";
import { join } from "node:path";

export function buildXInput(dir: string): string {
  const out = join(dir, "x-input");
  const flags = execFileSync("pkg-config", ["--cflags", "--libs", "gtk+-3.0", "xtst", "x11"], { encoding: "utf8" });
  execFileSync("sh", ["-c", `cc -O1 -o '${out}' '${join(__dirname, "x-input.c")}' ${flags}`]);
  return out;
}
