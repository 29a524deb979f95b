// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor } from "@solidjs/testing-library";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { takeQueuedToasts } from "../../telemetry/toasts";
import { CapabilityProbePage } from "./CapabilityProbePage";
import { DiagnosticsTab, type DiagnosticsDeps } from "./DiagnosticsTab";
import { setRunningTelemetry } from "../../telemetry/entryPoints";

const reports: unknown[][] = [];
beforeEach(() => {
  reports.length = 0;
  takeQueuedToasts();
  setRunningTelemetry({ report: (...args) => void reports.push(args), flight: async (_o, _m, fn) => fn() });
});
afterEach(cleanup);

function tab(deps: Partial<DiagnosticsDeps>) {
  const copied: string[] = [];
  let probes = 0;
  render(() => (
    <DiagnosticsTab
      onOpenProbe={() => probes++}
      deps={{ copy: async (t) => void copied.push(t), openDevtools: () => {}, reveal: async () => {}, ...deps }}
    />
  ));
  return { copied, probes: () => probes };
}

describe("DiagnosticsTab", () => {
  it("shows the log's tail and path on demand; an empty log says so and copies that", async () => {
    const tails = ["", "line one\nline two"];
    const { copied, probes } = tab({
      readLog: async () => ({ path: "/home/u/.local/share/x/logs/splicewright.log", tail: tails.shift()! }),
    });
    expect(screen.queryByText("Copy")).toBeNull();
    fireEvent.click(screen.getByText("View log"));
    expect((await screen.findByTestId("log-tail")).textContent).toBe("(log is empty)");
    expect(screen.getByText("Show in folder").title).toBe("/home/u/.local/share/x/logs/splicewright.log");
    fireEvent.click(screen.getByText("Copy"));
    await waitFor(() => expect(copied).toEqual(["(log is empty)"]));
    expect(takeQueuedToasts()).toEqual([{ message: "Log copied", type: "success" }]);
    fireEvent.click(screen.getByText("View log"));
    await waitFor(() => expect(screen.getByTestId("log-tail").textContent).toBe("line one\nline two"));
    fireEvent.click(screen.getByText("Run capability report"));
    expect(probes()).toBe(1);
  });

  it("a failed read shows why, reports it and keeps the path hidden", async () => {
    tab({ readLog: () => Promise.reject("create /x: Permission denied") });
    fireEvent.click(screen.getByText("View log"));
    expect((await screen.findByTestId("log-tail")).textContent).toBe("could not read the log: create /x: Permission denied");
    expect(reports).toEqual([["create /x: Permission denied", "wrenly.diagnostics.read", {}, "warning"]]);
    expect(screen.queryByText("Show in folder")).toBeNull();
  });

  it("a reveal that fails shows the path for 12 s", async () => {
    tab({ readLog: async () => ({ path: "/logs/splicewright.log", tail: "x" }), reveal: () => Promise.reject("no file manager") });
    fireEvent.click(screen.getByText("View log"));
    fireEvent.click(await screen.findByText("Show in folder"));
    await waitFor(() => expect(takeQueuedToasts()).toEqual([{ message: "/logs/splicewright.log", type: "info", duration: 12_000 }]));
  });
});

describe("CapabilityProbePage", () => {
  it("shows the verdict, the flags and each codec", async () => {
    const yes = { isConfigSupported: async () => ({ supported: true }) };
    render(() => (
      <CapabilityProbePage
        globals={{
          navigator: { userAgent: "AppleWebKit" },
          VideoDecoder: yes,
          document: { createElement: () => ({ getContext: () => ({}) }) },
          SharedArrayBuffer: ArrayBuffer,
        }}
      />
    ));
    expect(screen.getByText("probing…")).toBeTruthy();
    expect((await screen.findByTestId("verdict")).textContent).toBe("verdict: preview — frame-accurate preview; export via sidecar");
    expect(screen.getByText("VideoDecoder ✓ · VideoEncoder ✗ · AudioDecoder ✗ · AudioEncoder ✗")).toBeTruthy();
    expect(screen.getByText("WebGL2 ✓ · OffscreenCanvas ✗ · FS Access ✗ · IndexedDB ✗")).toBeTruthy();
    const rows = [...screen.getByTestId("codec-table").querySelectorAll("tr")].map((tr) => tr.textContent);
    expect(rows[0]).toBe("avc1.640028decode ✓encode ✗");
    expect(rows).toHaveLength(5);
    expect(screen.getByText("JSON (paste into the support matrix)")).toBeTruthy();
  });
});
