import { afterEach, describe, expect, it, vi } from "vitest";
import { diagLog, formatDiagDetail, setDiagSink } from "./diagLog";

afterEach(() => {
  setDiagSink(undefined);
  vi.restoreAllMocks();
});

describe("formatDiagDetail", () => {
  const circular: Record<string, unknown> = { a: 1 };
  circular.self = circular;
  it.each<[string, unknown, string]>([
    ["absent", undefined, ""],
    ["null", null, " null"],
    ["text", 'say "hi"\n', ' "say \\"hi\\"\\n"'],
    ["number", 42, " 42"],
    ["record", { a: 1, b: [true, null] }, ' {"a":1,"b":[true,null]}'],
    ["list", [1, "x"], ' [1,"x"]'],
    ["circular record", circular, " [object Object]"],
    ["big integer", 10n, " 10"],
    ["function", () => 1, " undefined"],
  ])("%s", (_name, detail, expected) => {
    expect(formatDiagDetail(detail)).toBe(expected);
  });

  it("indents every line of an error's stack by two spaces", () => {
    const error = new Error("boom");
    error.stack = "Error: boom\n    at a (x.ts:1:2)\n    at b (y.ts:3:4)";
    expect(formatDiagDetail(error)).toBe("\n  Error: boom\n      at a (x.ts:1:2)\n      at b (y.ts:3:4)");
  });

  it("uses name and message for an error without a stack", () => {
    const error = new TypeError("bad input");
    error.stack = undefined;
    expect(formatDiagDetail(error)).toBe("\n  TypeError: bad input");
  });
});

describe("diagLog", () => {
  it("hands the formatted line to the sink", () => {
    const lines: string[] = [];
    setDiagSink((line) => lines.push(line));
    vi.useFakeTimers({ now: Date.UTC(2026, 0, 2, 3, 4, 5, 6) });
    try {
      diagLog("export", "Exported clip.mp4", { frames: 48 });
      diagLog("app", "start");
    } finally {
      vi.useRealTimers();
    }
    expect(lines).toEqual(['2026-01-02T03:04:05.006Z [export] Exported clip.mp4 {"frames":48}', "2026-01-02T03:04:05.006Z [app] start"]);
  });

  it("writes to the console without a sink or when the sink throws, and never throws itself", () => {
    const consoleError = vi.spyOn(console, "error").mockImplementation(() => {});
    diagLog("import", "no sink");
    setDiagSink(() => {
      throw new Error("sink down");
    });
    expect(() => diagLog("toast", "sink throws", "x")).not.toThrow();
    expect(consoleError).toHaveBeenCalledTimes(2);
    expect(consoleError.mock.calls[0][0]).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z \[import\] no sink$/);
    expect(consoleError.mock.calls[1][0]).toMatch(/ \[toast\] sink throws "x"$/);
  });
});
