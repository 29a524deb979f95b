// @vitest-environment jsdom
// The main window's start-up, step by step, as the page root runs it.
import { render } from "@solidjs/testing-library";
import { afterEach, describe, expect, it, vi } from "vitest";

const steps: string[] = [];
const step = (name: string) => () => void steps.push(name);
const pending = () => new Promise<never>(() => {});
let restorePairings: () => Promise<unknown> = pending;
const unlisten = (name: string) => () => (steps.push(name), Promise.resolve(() => undefined));

vi.mock("../platform/bridge", async (original) => ({ ...(await original<object>()), currentLabel: () => "main" }));
vi.mock("../platform/drop", () => ({ onDragDrop: unlisten("drop listener") }));
vi.mock("../platform/deeplink", () => ({ onOpenUrl: unlisten("deep-link listener") }));
vi.mock("../platform/windows", async (original) => ({ ...(await original<object>()), onCloseRequested: unlisten("close listener") }));
vi.mock("../server/link", async (original) => ({
  ...(await original<object>()),
  installServerFetch: step("installServerFetch"),
  restorePairings: () => (steps.push("restorePairings"), restorePairings()),
}));
vi.mock("../telemetry/hostFunctions", async (original) => ({
  ...(await original<object>()),
  installDiagLogSink: step("installDiagLogSink"),
}));
vi.mock("./startTelemetry", () => ({ startTelemetry: (...args: unknown[]) => (steps.push(`startTelemetry(${args.length})`), pending()) }));
vi.mock("../store", async () => {
  const { makeStore } = await import("../store/testing/storeFixture");
  return {
    useWrenlyNleStore: (options: { native?: unknown }) => {
      steps.push(options.native ? "store with the native adapter" : "store");
      const { store } = makeStore();
      store.restoreLocalProject = async () => (steps.push("restoreLocalProject"), true);
      return store;
    },
  };
});
vi.mock("./bookmarks", () => ({
  restoreSavedBookmarks: async () => void steps.push("restoreSavedBookmarks"),
  saveBookmarks: async () => undefined,
}));
vi.mock("./panels/hub", () => ({ createPanelHub: () => (steps.push("createPanelHub"), { popout: () => undefined }) }));
vi.mock("./panels/desktop", () => ({ desktopHubPlatform: () => ({}) }));
vi.mock("./feedback/mount", () => ({ mountFeedbackWidget: (app: string) => void steps.push(`mountFeedbackWidget(${app})`) }));
vi.mock("../workspace/WrenlyWorkspace", () => ({ WrenlyWorkspace: () => (steps.push("workspace"), null) }));

const { AppRoot } = await import("./AppRoot");

afterEach(() => {
  steps.length = 0;
  restorePairings = pending;
});

const settle = () => new Promise((r) => setTimeout(r, 0));

describe("the main window's start-up", () => {
  it("starts telemetry after the pairings and before the store, without waiting for either", async () => {
    const { unmount } = render(() => <AppRoot />);
    await settle();
    // The pairings never finish restoring here, and telemetry never finishes starting.
    expect(steps).toEqual([
      "installServerFetch",
      "installDiagLogSink",
      "restorePairings",
      "startTelemetry(0)",
      "store with the native adapter",
      "restoreSavedBookmarks",
      "createPanelHub",
      "workspace",
      "mountFeedbackWidget(splicewright)",
      "close listener",
      "drop listener",
      "deep-link listener",
      "restoreLocalProject",
    ]);
    unmount();
  });

  it("writes the start line once the pairings are restored", async () => {
    restorePairings = async () => ({ serverUrl: "https://service.example", token: null });
    const log = vi.spyOn(await import("../telemetry/diagLog"), "diagLog");
    const { unmount } = render(() => <AppRoot />);
    await settle();
    expect(steps.indexOf("startTelemetry(0)")).toBe(steps.indexOf("restorePairings") + 1);
    expect(log.mock.calls.filter(([tag]) => tag === "app").map(([, text]) => text)).toEqual([
      expect.stringMatching(/^Splicewright desktop started — server .+, 0 pairing\(s\)$/),
    ]);
    unmount();
  });
});
