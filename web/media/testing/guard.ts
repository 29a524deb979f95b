// Test-only: runs parsers on untrusted inputs in a child process, so that an
// input that hangs, aborts V8 or swamps memory fails as that input's fault
// and the run goes on in a fresh process.
import { fork, type ChildProcess } from "node:child_process";
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import type { ParseTarget, Verdict } from "./parseTargets";

export type { ParseTarget, Verdict };

let bundled: Promise<string> | null = null;

/** The child's code as one file for plain Node: the page's modules are TypeScript. */
function childBundle(): Promise<string> {
  bundled ??= (async () => {
    const { build } = await import("vite");
    const outDir = mkdtempSync(join(tmpdir(), "sw-parse-child-"));
    await build({
      configFile: false,
      logLevel: "silent",
      root: resolve(__dirname, "../../.."),
      build: {
        ssr: resolve(__dirname, "parseChild.ts"),
        outDir,
        emptyOutDir: false,
        minify: false,
        target: "node20",
        rollupOptions: { output: { entryFileNames: "parseChild.mjs" } },
      },
      ssr: { noExternal: true, target: "node" },
    });
    return join(outDir, "parseChild.mjs");
  })();
  return bundled;
}

export interface GuardOptions {
  /** The V8 heap the child may use. */
  heapMb?: number;
  /** Resident memory one input may add to the child's peak. */
  growthMb?: number;
  /** The largest buffer one input may ask for. */
  allocationMb?: number;
}

interface Reply {
  id?: number;
  ready?: boolean;
  verdict?: Verdict;
  maxRssKiB: number;
  largestBytes?: number;
}

/** One child process at a time, replaced after any fault. */
export class ParseGuard {
  private child: ChildProcess | null = null;
  private started: Promise<void> | null = null;
  private peakKiB = 0;
  private nextId = 1;
  private stderr = "";
  private onReply: ((r: Reply) => void) | null = null;
  private onExit: ((why: string) => void) | null = null;

  constructor(private readonly options: GuardOptions = {}) {}

  private start(): Promise<void> {
    this.started ??= (async () => {
      const file = await childBundle();
      const child = fork(file, [], {
        execArgv: [`--max-old-space-size=${this.options.heapMb ?? 768}`],
        serialization: "advanced",
        stdio: ["ignore", "ignore", "pipe", "ipc"],
      });
      this.child = child;
      this.stderr = "";
      child.stderr!.on("data", (d: Buffer) => {
        if (this.child === child) this.stderr = (this.stderr + d.toString()).slice(-2000);
      });
      // A discarded child's last words are not the new one's.
      child.on("message", (r: Reply) => {
        if (this.child === child) this.onReply?.(r);
      });
      child.on("exit", (code, signal) => {
        if (this.child === child) this.onExit?.(`the process ended (${signal ?? `code ${code}`})`);
      });
      await new Promise<void>((ok, fail) => {
        this.onReply = (r) => {
          this.peakKiB = r.maxRssKiB;
          ok();
        };
        this.onExit = (why) => fail(new Error(`the parse child did not start: ${why} ${this.stderr}`));
      });
    })();
    return this.started;
  }

  private discard(): void {
    const child = this.child;
    this.child = null;
    this.started = null;
    this.onReply = null;
    this.onExit = null;
    if (child && child.exitCode === null && child.signalCode === null) child.kill("SIGKILL");
  }

  /** The verdict on one input, within `boundMs` of the child's own time. */
  async run(target: ParseTarget, bytes: Uint8Array, boundMs: number): Promise<Verdict> {
    await this.start();
    const child = this.child!;
    const id = this.nextId++;
    const growthKiB = (this.options.growthMb ?? 512) * 1024;
    const verdict = await new Promise<Verdict>((done) => {
      const timer = setTimeout(() => done({ ok: false, fault: `no answer within ${Math.round(boundMs)} ms` }), boundMs);
      this.onReply = (r) => {
        if (r.id !== id) return;
        clearTimeout(timer);
        const grown = r.maxRssKiB - this.peakKiB;
        this.peakKiB = Math.max(this.peakKiB, r.maxRssKiB);
        const asked = (r.largestBytes ?? 0) / 2 ** 20;
        if (grown > growthKiB) done({ ok: false, fault: `the parser's process grew by ${Math.round(grown / 1024)} MB` });
        else if (asked > (this.options.allocationMb ?? 256))
          done({ ok: false, fault: `the parser asked for a buffer of ${Math.round(asked)} MB` });
        else done(r.verdict!);
      };
      this.onExit = (why) => {
        clearTimeout(timer);
        // The stderr of an abort may arrive just after the exit.
        setTimeout(() => done({ ok: false, fault: `${why}: ${this.stderr.trim().split("\n").slice(-3).join(" | ")}` }), 50);
      };
      child.send({ id, target, bytes });
    });
    if (!verdict.ok) this.discard();
    return verdict;
  }

  close(): void {
    this.discard();
  }
}
