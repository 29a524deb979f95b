// Builds the XTest helper (once per run when the run's global setup did), and
// acts as the user through it.
import { execFileSync, spawn } from "node:child_process";
import { existsSync } from "node:fs";
import { join } from "node:path";

/** Where the run's global setup left the compiled helper. */
export const XINPUT_ENV = "SPLICEWRIGHT_E2E_XINPUT";

export function compileXInput(dir: string): string {
  const out = join(dir, "x-input");
  const flags = execFileSync("pkg-config", ["--cflags", "--libs", "gtk+-3.0", "xtst", "x11"], { encoding: "utf8" });
  execFileSync("sh", ["-c", `cc -O1 -o '${out}' '${join(__dirname, "x-input.c")}' ${flags}`]);
  return out;
}

export function buildXInput(dir: string): string {
  const built = process.env[XINPUT_ENV];
  return built && existsSync(built) ? built : compileXInput(dir);
}

/** Runs the helper with the arguments; resolves once it has finished. */
export function xInput(helper: string, env: NodeJS.ProcessEnv, ...args: (string | number)[]): Promise<void> {
  return new Promise((ok, fail) => {
    const p = spawn(helper, args.map(String), { env, stdio: "inherit" });
    p.once("error", fail);
    p.once("exit", (code) => (code === 0 ? ok() : fail(new Error(`x-input ${args.join(" ")} exited ${code}`))));
  });
}

export interface WindowIcons {
  title: string;
  /** Each image of _NET_WM_ICON: its size and its ARGB pixels. */
  images: { width: number; height: number; argb: number[] }[];
}

/** The top-level windows of a process with the icons the window manager is offered. */
export function windowIcons(helper: string, env: NodeJS.ProcessEnv, pid: number): WindowIcons[] {
  const out = execFileSync(helper, ["icons", String(pid)], { env, encoding: "utf8", maxBuffer: 1 << 26 });
  const windows: WindowIcons[] = [];
  for (const line of out.split("\n")) {
    if (line.startsWith("window ")) windows.push({ title: line.slice(7), images: [] });
    else if (line && windows.length) {
      const [size, ...pixels] = line.split(" ");
      const [width, height] = size.split("x").map(Number);
      windows[windows.length - 1].images.push({ width, height, argb: pixels.map((p) => parseInt(p, 16)) });
    }
  }
  return windows;
}

/** The X server's own pixels of a screen rectangle, 3 bytes (RGB) a pixel, row by row. */
export function xScreenPixels(helper: string, env: NodeJS.ProcessEnv, x: number, y: number, w: number, h: number): Uint8Array {
  const out = execFileSync(helper, ["shot", x, y, w, h].map(String), { env, maxBuffer: w * h * 3 + 1024 });
  if (out.length !== w * h * 3) throw new Error(`x-input shot gave ${out.length} bytes for ${w}x${h}`);
  return new Uint8Array(out.buffer, out.byteOffset, out.length);
}
