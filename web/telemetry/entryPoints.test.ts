import { describe, expect, it, vi } from "vitest";

describe("telemetry entry points", () => {
  it("stand aside before the service runs, then forward to it", async () => {
    vi.resetModules();
    const { telemetryReport, withFlight, setRunningTelemetry } = await import("./entryPoints");
    telemetryReport(new Error("early"), "op.early");
    await expect(withFlight("wrenly.export.write", {}, async () => 7)).resolves.toBe(7);
    await expect(
      withFlight("wrenly.export.write", {}, async () => {
        throw new Error("write failed");
      }),
    ).rejects.toThrow("write failed");

    const report = vi.fn(() => {
      throw new Error("report must not reach the caller");
    });
    const flights: unknown[] = [];
    setRunningTelemetry({
      report,
      async flight<T>(op: string, meta: Record<string, unknown>, fn: () => Promise<T> | T): Promise<T> {
        flights.push([op, meta]);
        return fn();
      },
    });
    telemetryReport("later", "op.later", { a: 1 }, "warning");
    expect(report).toHaveBeenCalledWith("later", "op.later", { a: 1 }, "warning");
    await expect(withFlight("wrenly.media.transcode", { file_name: "a.mov" }, () => "done")).resolves.toBe("done");
    expect(flights).toEqual([["wrenly.media.transcode", { file_name: "a.mov" }]]);
  });

  it.each([
    ["C:\\media\\clip.mov", "clip.mov"],
    ["/tmp/", ""],
    ["/home/u/a\\b.mp4", "b.mp4"],
    ["plain.mp4", "plain.mp4"],
  ])("baseName(%j) is %j", async (path, expected) => {
    const { baseName } = await import("./entryPoints");
    expect(baseName(path)).toBe(expected);
  });
});
