// Setup of every end-to-end file: an X server of its own, so that files run
// side by side without sharing a pointer, a keyboard focus or a screen. The
// app, the driver and the XTest helper take DISPLAY from the environment that
// privateEnv() copies.
import { spawn, type ChildProcess } from "node:child_process";
import type { Readable } from "node:stream";
import { afterAll } from "vitest";

const SCREEN = "1920x1080x24";
const START_MS = 30000;

/** Starts Xvfb on a display it picks itself (-displayfd); resolves with ":N" once it accepts clients. */
export function startXvfb(): Promise<{ display: string; server: ChildProcess }> {
  // -noreset: the tests end and restart the app, the last client, within one file.
  const server = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", SCREEN, "-noreset", "-nolisten", "tcp"], {
    stdio: ["ignore", "ignore", "pipe", "pipe"],
  });
  return new Promise((ok, fail) => {
    let number = "";
    let errors = "";
    const timer = setTimeout(() => {
      server.kill("SIGKILL");
      fail(new Error(`Xvfb did not start in ${START_MS / 1000} s: ${errors}`));
    }, START_MS);
    server.stderr!.on("data", (chunk: Buffer) => void (errors += chunk.toString("utf8")));
    server.once("error", (e) => {
      clearTimeout(timer);
      fail(new Error(`cannot run Xvfb (scripts/setup installs it): ${e.message}`));
    });
    server.once("exit", (code, signal) => {
      clearTimeout(timer);
      fail(new Error(`Xvfb ended (${signal ?? code}) before it was ready: ${errors}`));
    });
    (server.stdio[3] as Readable).on("data", (chunk: Buffer) => {
      number += chunk.toString("utf8");
      if (!number.includes("\n")) return;
      clearTimeout(timer);
      server.removeAllListeners("exit");
      ok({ display: `:${number.trim()}`, server });
    });
  });
}

export function stopXvfb(server: ChildProcess): Promise<void> {
  if (server.exitCode !== null || server.signalCode !== null) return Promise.resolve();
  const gone = new Promise<void>((r) => server.once("exit", () => r()));
  server.kill("SIGTERM");
  const late = setTimeout(() => server.kill("SIGKILL"), 5000);
  return gone.finally(() => clearTimeout(late));
}

const { display, server } = await startXvfb();
process.env.DISPLAY = display;
// A cookie file of an outer X session would not match this server.
delete process.env.XAUTHORITY;
delete process.env.WAYLAND_DISPLAY;
process.once("exit", () => server.kill("SIGKILL"));

afterAll(() => stopXvfb(server));
