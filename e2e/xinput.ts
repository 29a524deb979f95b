// Builds the XTest helper once per test file.
import { execFileSync } from "node:child_process";
import { join } from "node:path";

export function buildXInput(dir: string): string {
  const out = join(dir, "x-input");
  const flags = execFileSync("pkg-config", ["--cflags", "--libs", "gtk+-3.0", "xtst", "x11"], { encoding: "utf8" });
  execFileSync("sh", ["-c", `cc -O1 -o '${out}' '${join(__dirname, "x-input.c")}' ${flags}`]);
  return out;
}

/** Real pointer and key input at the page's elements, through the XTest helper. */
export class XInput {
  constructor(
    readonly helper: string,
    readonly env: NodeJS.ProcessEnv,
  ) {}

  run(...args: string[]): void {
    execFileSync(this.helper, args, { env: this.env, stdio: "inherit" });
  }
  key(name: string): void {
    this.run("key", name);
  }
  type(text: string): void {
    this.run("type", text);
  }
  /** Clicks the middle of the first element the selector finds (the page must be scrolled to it). */
  async click(s: { run<T>(body: string, ...args: unknown[]): Promise<T>; cmd<T>(m: string, p: string): Promise<T> }, selector: string): Promise<void> {
    const win = await s.cmd<{ x: number; y: number }>("GET", "/window/rect");
    const box = await s.run<{ x: number; y: number } | null>(
      `const el = document.querySelector(args[0]);
       if (!el) return null;
       el.scrollIntoView({ block: "nearest" });
       const r = el.getBoundingClientRect();
       return { x: r.left + r.width / 2, y: r.top + r.height / 2 };`,
      selector,
    );
    if (!box) throw new Error(`nothing to click at ${selector}`);
    this.run("click", String(Math.round(win.x + box.x)), String(Math.round(win.y + box.y)));
  }
}
