import { describe, expect, it, vi } from "vitest";
import { defaultLayout, layoutToText, LAYOUT_STORAGE_KEY, type ViewState } from "./layout";
import { createWorkspaceLayout, layoutNameFromFile, loadStoredLayout } from "./workspaceLayout";
import type { ViewTarget } from "./viewRestorer";

vi.mock("../../telemetry/reportError", () => ({ reportError: vi.fn() }));
import { reportError } from "../../telemetry/reportError";

function memoryStorage(initial: Record<string, string> = {}) {
  const map = new Map(Object.entries(initial));
  return { getItem: (k: string) => map.get(k) ?? null, setItem: (k: string, v: string) => void map.set(k, v), map };
}

function liveTarget(duration = 100) {
  const v: ViewState = {
    playhead: 0,
    tool: "select",
    snapping: true,
    segmentMode: "off",
    zoom: 2,
    scrollFrame: 0,
    programZoom: 1,
    focusedPanel: "timeline",
  };
  const t: ViewTarget = {
    playhead: () => v.playhead,
    scrubTo: (f) => void (v.playhead = f),
    tool: () => v.tool,
    setTool: (x) => void (v.tool = x),
    snapping: () => v.snapping,
    setSnapping: (x) => void (v.snapping = x),
    segmentMode: () => v.segmentMode,
    setSegmentMode: (x) => void (v.segmentMode = x),
    zoom: () => v.zoom,
    setZoom: (x) => void (v.zoom = x),
    scrollFrame: () => v.scrollFrame,
    setScrollFrame: (x) => void (v.scrollFrame = x),
    programZoom: () => v.programZoom,
    setProgramZoom: (x) => void (v.programZoom = x),
    focusedPanel: () => v.focusedPanel,
    setFocusedPanel: (x) => void (v.focusedPanel = x),
    durationFrames: () => duration,
  };
  return { t, v };
}

describe("the workspace's layout", () => {
  // A panel that was in its own window when the layout was written.
  const poppedOut = () => {
    const l = defaultLayout();
    l.panels.color = { mode: "windowed", x: 300, y: 140, open: true };
    return l;
  };
  it.each([
    ["the local copy read at the start", (ws: ReturnType<typeof createWorkspaceLayout>) => ws],
    [
      "the account's library adopted",
      (ws: ReturnType<typeof createWorkspaceLayout>) => {
        const { view: _view, ...file } = JSON.parse(layoutToText(poppedOut()));
        ws.manager.adoptAccount({ active: "cut", layouts: [{ id: "cut", name: "Cut", layout: file }] });
        return ws;
      },
    ],
    [
      "a layout file loaded",
      (ws: ReturnType<typeof createWorkspaceLayout>) => {
        ws.loadFile("popped.json", layoutToText(poppedOut()));
        return ws;
      },
    ],
  ])("never starts a panel windowed from text: %s floats it where it stood", (name, read) => {
    // Only the first case keeps it in the local copy; the others start from the factory layout.
    const local = memoryStorage(name.startsWith("the local copy") ? { [LAYOUT_STORAGE_KEY]: layoutToText(poppedOut()) } : {});
    const ws = read(createWorkspaceLayout({ target: liveTarget().t, storage: local, put: async () => true }));
    expect(ws.layout().panels.color).toEqual({ mode: "floating", x: 300, y: 140, open: true });
  });

  it("names a loaded file after it, less a final .json in any case", () => {
    expect(layoutNameFromFile("x.JSON")).toBe("x");
    expect(layoutNameFromFile("a.json.json")).toBe("a.json");
    expect(layoutNameFromFile("plain")).toBe("plain");
  });

  it("reads the stored layout, falls back to the factory one, and reports a storage that throws", () => {
    const l = defaultLayout();
    l.sizes.binWidth = 300;
    expect(loadStoredLayout(memoryStorage({ [LAYOUT_STORAGE_KEY]: layoutToText(l) })).sizes.binWidth).toBe(300);
    expect(loadStoredLayout(memoryStorage())).toEqual(defaultLayout());
    const broken = {
      getItem: () => {
        throw new Error("denied");
      },
      setItem: () => {},
    };
    expect(loadStoredLayout(broken)).toEqual(defaultLayout());
    expect(reportError).toHaveBeenCalledWith(expect.any(Error), { operation: "WrenlyWorkspace.loadStoredLayout" });
  });

  it("loading a file restores its view into a new active layout; switching back keeps the live view", () => {
    const storage = memoryStorage();
    const { t, v } = liveTarget();
    const ws = createWorkspaceLayout({ target: t, storage, put: async () => true });
    const file = defaultLayout();
    file.accent = "#123456";
    file.view = { ...file.view, playhead: 42, tool: "blade", zoom: 6, scrollFrame: 10 };
    expect(ws.loadFile("x.JSON", layoutToText(file))).toEqual({ ok: true, name: "x" });
    expect([v.playhead, v.tool, v.zoom, v.scrollFrame]).toEqual([42, "blade", 6, 10]);
    expect(ws.layout().accent).toBe("#123456");
    expect(JSON.parse(storage.map.get(LAYOUT_STORAGE_KEY)!).view.playhead).toBe(42);

    v.playhead = 7;
    ws.manager.switchTo("default");
    expect(ws.layout().accent).toBe("#FB702C");
    expect(v.playhead).toBe(7);
    expect(JSON.parse(storage.map.get(LAYOUT_STORAGE_KEY)!).view.playhead).toBe(7);

    expect(ws.loadFile("bad.json", "{")).toEqual({ ok: false, reason: "not-a-layout" });
    for (let i = 0; i < 22; i++) ws.manager.create(`L${i}`, defaultLayout());
    expect(ws.loadFile("more.json", layoutToText(file))).toEqual({ ok: false, reason: "full" });
  });

  it("reset puts panels, sizes, accent and timeline back and keeps the live view", () => {
    const { t, v } = liveTarget();
    const ws = createWorkspaceLayout({ target: t, storage: memoryStorage(), put: async () => true });
    ws.setAccent("#00ff00");
    ws.setPanel("color", { open: true, mode: "floating" });
    ws.resize({ binWidth: 400 });
    ws.endResize();
    v.playhead = 33;
    ws.reset();
    const { view, ...rest } = ws.liveLayout();
    const { view: _v, ...factory } = defaultLayout();
    expect(rest).toEqual(factory);
    expect(view.playhead).toBe(33);
  });
});
