import { describe, expect, it } from "vitest";
import { createErrorReporter } from "./reportError";
import {
  appVersionLabel,
  createTelemetry,
  flightToCrashReport,
  formatElapsed,
  formatUtcClock,
  panicToCrashReport,
  type StoredEntry,
  type TelemetryIdentity,
} from "./service";

const identity: TelemetryIdentity = {
  app: "wrenly-desktop",
  name: "Splicewright",
  version: "1.0.0",
  build: "",
  platform: "linux",
  osVersion: "Debian GNU/Linux 12 (bookworm)",
  device: "linux-x86_64",
};
const T0 = Date.UTC(2026, 4, 1, 14, 3, 7, 412);

/** A telemetry store in memory: entries per bucket in id order, with their times. */
function memoryStore(now: () => number) {
  const buckets = new Map<string, Map<string, [string, number]>>();
  const ops: string[] = [];
  const bucket = (b: string) => buckets.get(b) ?? buckets.set(b, new Map()).get(b)!;
  return {
    ops,
    entries: (b: string) => [...bucket(b).entries()].sort(([a], [c]) => (a < c ? -1 : 1)).map(([id, [text]]) => [id, text]),
    seed: (b: string, id: string, text: string, mtime: number) => void bucket(b).set(id, [text, mtime]),
    async put(b: string, id: string, text: string) {
      ops.push(`put ${b} ${id}`);
      bucket(b).set(id, [text, now()]);
    },
    async remove(b: string, id: string) {
      ops.push(`remove ${b} ${id}`);
      bucket(b).delete(id);
    },
    async take(b: string): Promise<StoredEntry[]> {
      ops.push(`take ${b}`);
      const out = [...bucket(b).entries()].sort(([a], [c]) => (a < c ? -1 : 1)).map(([id, [text, t]]) => [id, text, t] as StoredEntry);
      bucket(b).clear();
      return out;
    },
  };
}

function setup(options: { status?: number | (() => number); recover?: boolean; openWindows?: string[]; window?: string } = {}) {
  const clock = { t: T0 };
  const now = () => clock.t;
  let n = 0;
  const newId = () => `${(++n).toString(16).padStart(8, "0")}-aaaa-4bbb-8ccc-dddddddddddd`;
  const store = memoryStore(now);
  const sent: Record<string, unknown>[] = [];
  let status = options.status ?? 200;
  const reporter = createErrorReporter({ now, console: { warn() {}, error() {} } });
  const beats: (() => void)[] = [];
  const telemetry = createTelemetry({
    identity,
    store,
    now,
    newId,
    send: async (text) => {
      sent.push(JSON.parse(text));
      const s = typeof status === "function" ? status() : status;
      if (s === 0) throw new Error("offline");
      return { status: s };
    },
    configure: reporter.configureReportError,
    reportError: reporter.reportError,
    setInterval: (fn) => void beats.push(fn),
    window: options.window,
    openWindows: options.openWindows ? async () => options.openWindows! : undefined,
  });
  return { telemetry, store, sent, clock, beats, setStatus: (s: number) => (status = s), reporter };
}
const settle = () => new Promise((r) => setTimeout(r, 0));

describe("texts of crash reports", () => {
  it.each([
    [59_500, "1m 0s"],
    [59_400, "59s"],
    [3_700_000, "61m 40s"],
    [65_000, "1m 5s"],
    [-5, "0s"],
    [0, "0s"],
  ])("%d ms is %s", (ms, text) => expect(formatElapsed(ms)).toBe(text));

  it("names the version and the clock of the start", () => {
    expect(formatUtcClock(T0)).toBe("14:03:07");
    expect(appVersionLabel({ name: "Splicewright", version: "1.0.0", build: "42" })).toBe("Splicewright 1.0.0 (42)");
    const record = {
      operation: "wrenly.export.movie",
      startedAt: T0,
      backgrounded: false,
      metadata: { frames: "240" },
      name: "Splicewright",
      version: "1.0.0",
      build: "",
    };
    const report = flightToCrashReport(["1-a", JSON.stringify(record), T0 + 125_000]);
    expect(report).toEqual({
      operation: "app.crash",
      severity: "critical",
      errorType: "Crash",
      message: "Splicewright 1.0.0 quit during wrenly.export.movie (started 14:03:07 UTC, 2m 5s in)",
      stack: null,
      metadata: {
        frames: "240",
        detected_by: "flight_marker",
        in_flight: "wrenly.export.movie",
        crashed_version: "1.0.0",
        crashed_build: "",
        flight_started_at: "2026-05-01T14:03:07.412Z",
        last_alive_at: "2026-05-01T14:05:12.412Z",
      },
    });
    expect(flightToCrashReport(["x", "not json", 0])).toBeNull();
    expect(flightToCrashReport(["x", '{"operation":5}', 0])).toBeNull();
    expect(flightToCrashReport(["x", JSON.stringify({ ...record, backgrounded: true }), 0])).toMatchObject({
      operation: "app.interrupted",
      severity: "warning",
      errorType: "Interrupted",
      message: "Splicewright 1.0.0 was stopped in the background during wrenly.export.movie (started 14:03:07 UTC, 0s in)",
    });
  });

  it("turns a crash file into a panic report, its stack from the second line on, cut at 16,000 code units", () => {
    const one = panicToCrashReport(["1-000000-panic", "index out of range", T0], identity);
    expect(one).toEqual({
      operation: "app.crash",
      severity: "critical",
      errorType: "Panic",
      message: "Splicewright 1.0.0 panicked: index out of range",
      stack: "\n",
      metadata: { detected_by: "shell_panic", panic_at: "2026-05-01T14:03:07.412Z" },
    });
    const long = panicToCrashReport(["x", `boom\nsrc/a.cpp:1:2\nthread main\n${"f".repeat(20_000)}`, 0], identity);
    expect(long.stack!.length).toBe(16_000);
    expect(long.stack!.startsWith("src/a.cpp:1:2\nthread main\nfff")).toBe(true);
  });
});

describe("delivery and the queue", () => {
  it("drops what the server answers below 500 and queues the rest", async () => {
    const { telemetry, store, setStatus, sent } = setup({ recover: false });
    await telemetry.start({ recover: false });
    setStatus(404);
    telemetry.report(new Error("gone"), "a.b");
    await settle();
    setStatus(503);
    telemetry.report(new Error("later"), "a.c");
    await settle();
    expect(sent.map((r) => r.operation)).toEqual(["a.b", "a.c"]);
    const queued = store.entries("queue");
    expect(queued).toHaveLength(1);
    expect(queued[0][0]).toBe(`00${T0}-00000002`);
    expect(JSON.parse(queued[0][1])).toMatchObject({
      operation: "a.c",
      metadata: { app: "wrenly-desktop", platform: "linux", launch_id: "00000001-aaaa-4bbb-8ccc-dddddddddddd" },
    });
    expect(store.ops).toEqual([`put queue 00${T0}-00000002`]);
  });

  it("a flush with the server down sends one report and puts the other two back behind it", async () => {
    const { telemetry, store, sent, clock } = setup({ status: 0 });
    for (const id of ["000000000000001-a", "000000000000002-b", "000000000000003-c"])
      store.seed("queue", id, JSON.stringify({ operation: id }), 0);
    clock.t = 5;
    await telemetry.flush();
    expect(sent).toEqual([{ operation: "000000000000001-a" }]);
    expect(store.entries("queue").map(([, text]) => JSON.parse(text).operation)).toEqual([
      "000000000000001-a",
      "000000000000002-b",
      "000000000000003-c",
    ]);
    expect(store.entries("queue").every(([id]) => id.startsWith("000000000000005-"))).toBe(true);
  });

  it("stamps the open flights, the same one twice when two run, and nothing when none is open", async () => {
    const { telemetry, sent } = setup();
    await telemetry.start({ recover: false });
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    const a = telemetry.flight("wrenly.export.write", {}, () => gate);
    const b = telemetry.flight("wrenly.export.write", {}, () => gate);
    const c = telemetry.flight("wrenly.media.transcode", {}, () => gate);
    await settle();
    expect(telemetry.inFlight()).toEqual(["wrenly.export.write", "wrenly.export.write", "wrenly.media.transcode"]);
    telemetry.report(new Error("x"), "op.one", { in_flight: "mine" });
    await settle();
    release();
    await Promise.all([a, b, c]);
    telemetry.report(new Error("y"), "op.two");
    telemetry.report(Object.assign(new Error("stop"), { name: "AbortError" }), "op.three");
    await settle();
    expect(sent.map((r) => (r.metadata as Record<string, unknown>).in_flight)).toEqual([
      "wrenly.export.write,wrenly.export.write,wrenly.media.transcode",
      undefined,
    ]);
  });
});

describe("flights", () => {
  it("stand in the store while they run, with metadata as text, and fail as their operation fails", async () => {
    const { telemetry, store } = setup();
    let seen: unknown;
    const result = await telemetry.flight("wrenly.export.write", { file_name: "a.mp4", bytes: 1234, ok: true }, () => {
      seen = JSON.parse(store.entries("flights")[0][1]);
      return 7;
    });
    expect(result).toBe(7);
    expect(seen).toEqual({
      operation: "wrenly.export.write",
      startedAt: T0,
      backgrounded: false,
      metadata: { file_name: "a.mp4", bytes: "1234", ok: "true" },
      name: "Splicewright",
      version: "1.0.0",
      build: "",
    });
    await expect(telemetry.flight("x.y", {}, () => Promise.reject(new Error("nope")))).rejects.toThrow("nope");
    await settle();
    expect(store.entries("flights")).toEqual([]);
  });

  it("a flight of a hidden page is marked for good, and its heartbeat rewrites it", async () => {
    const { telemetry, store, beats, clock } = setup();
    await telemetry.start();
    let release!: () => void;
    const running = telemetry.flight("wrenly.export.movie", {}, () => new Promise<void>((r) => (release = r)));
    await settle();
    telemetry.backgrounded();
    telemetry.foregrounded();
    clock.t += 30_000;
    beats[0]();
    await settle();
    const [entry] = await store.take("flights");
    expect(entry[2]).toBe(T0 + 30_000);
    expect(flightToCrashReport(entry)?.operation).toBe("app.interrupted");
    release();
    await running;
  });
});

describe("recovery at start", () => {
  it("reports left-over flights and crash files with the context first, then flushes the queue", async () => {
    const { telemetry, store, sent } = setup();
    const record = {
      operation: "wrenly.export.movie",
      startedAt: T0 - 60_000,
      backgrounded: false,
      metadata: { engine: "sidecar" },
      name: "Splicewright",
      version: "0.9.0",
      build: "",
    };
    store.seed("flights", "1-a", JSON.stringify(record), T0 - 30_000);
    store.seed("flights", "2-b", "{broken", T0);
    store.seed("crashes", "3-000000-panic", "boom\nsrc/x.cpp:1:1\nthread main\nframe", T0);
    store.seed("queue", "000000000000009-q", JSON.stringify({ operation: "queued" }), T0);
    await telemetry.start();
    expect(sent.map((r) => [r.operation, r.message])).toEqual([
      ["app.crash", "Splicewright 0.9.0 quit during wrenly.export.movie (started 14:02:07 UTC, 30s in)"],
      ["app.crash", "Splicewright 1.0.0 panicked: boom"],
      ["queued", undefined],
    ]);
    expect(Object.keys(sent[0].metadata as object)).toEqual([
      "app",
      "app_version",
      "app_build",
      "platform",
      "os_version",
      "device",
      "launch_id",
      "engine",
      "detected_by",
      "in_flight",
      "crashed_version",
      "crashed_build",
      "flight_started_at",
      "last_alive_at",
    ]);
    expect(Object.keys(sent[0])).toEqual(["operation", "severity", "errorType", "message", "stack", "metadata"]);
    expect(store.entries("flights")).toEqual([]);
  });

  it("leaves the flights of pop-out windows that are still open, and reports those whose window is gone", async () => {
    const { telemetry, store, sent } = setup({ openWindows: ["main", "panel-bin"] });
    const flight = (window: string) =>
      JSON.stringify({
        operation: "wrenly.media.transcode",
        startedAt: T0,
        backgrounded: false,
        metadata: {},
        name: "Splicewright",
        version: "1.0.0",
        build: "",
        window,
      });
    store.seed("flights", "1-a", flight("panel-bin"), T0);
    store.seed("flights", "2-b", flight("panel-color"), T0);
    await telemetry.start();
    expect(sent.map((r) => r.operation)).toEqual(["app.crash"]);
    expect(store.entries("flights").map(([id]) => id)).toEqual(["1-a"]);
  });

  it("a pop-out's service recovers nothing and writes its window into its flights", async () => {
    const { telemetry, store } = setup({ window: "panel-bin" });
    store.seed("flights", "1-a", "{}", 0);
    await telemetry.start({ recover: false });
    await telemetry.flight("wrenly.media.transcode", {}, () => {
      expect(JSON.parse(store.entries("flights").find(([id]) => id !== "1-a")![1]).window).toBe("panel-bin");
    });
    expect(store.ops.filter((o) => o.startsWith("take"))).toEqual([]);
  });
});
