import { describe, expect, it, vi } from "vitest";
import {
  clampPanelPosition,
  clampPanelSizes,
  defaultLayout,
  layoutFileName,
  layoutFromJson,
  layoutToText,
  parseLayout,
  parseViewState,
} from "./layout";

vi.mock("../../telemetry/reportError", () => ({ reportError: vi.fn() }));
import { reportError } from "../../telemetry/reportError";

const file = (extra: Record<string, unknown> = {}) => ({ v: 1, kind: "splicewright-layout", panels: {}, ...extra });

describe("layout record", () => {
  it("reads an empty panel set as the factory layout, with fresh copies each time", () => {
    expect(layoutFromJson(file())).toEqual(defaultLayout());
    const a = defaultLayout();
    a.panels.bin.open = false;
    expect(defaultLayout().panels.bin.open).toBe(true);
    expect(Object.entries(defaultLayout().panels).map(([id, p]) => [id, p.x, p.y, p.open])).toEqual([
      ["bin", 80, 96, true],
      ["source", 112, 128, true],
      ["program", 144, 160, true],
      ["color", 176, 192, false],
      ["timeline", 208, 224, true],
      ["deliverables", 240, 256, false],
      ["assistant", 272, 288, false],
    ]);
  });

  it("floats a stored windowed panel where it stood and ignores unknown panel ids", () => {
    const l = layoutFromJson(
      file({ panels: { program: { mode: "windowed", x: 10, y: 20, open: true }, ghost: { mode: "docked", x: 0, y: 0, open: true } } }),
    );
    expect(l?.panels.program).toEqual({ mode: "floating", x: 10, y: 20, open: true });
    expect(Object.keys(l!.panels)).not.toContain("ghost");
  });

  it.each([
    ["a mode that is none of the three", { panels: { bin: { mode: "hidden", x: 0, y: 0, open: true } } }],
    ["a panel without open", { panels: { bin: { mode: "docked", x: 0, y: 0 } } }],
    ["an unknown panel with a bad state", { panels: { ghost: { mode: "docked", x: "1", y: 0, open: true } } }],
    ["sizes without timelineHeight", { sizes: { binWidth: 200, monitorSplit: 0.5 } }],
    ["a non-finite optional width", { sizes: { binWidth: 200, monitorSplit: 0.5, timelineHeight: 280, inspectorWidth: "wide" } }],
    ["an accent that is not a string", { accent: 7 }],
    ["version 2", { v: 2 }],
    ["another kind", { kind: "layout" }],
  ])("refuses the whole layout for %s", (_name, change) => {
    expect(layoutFromJson(file(change as Record<string, unknown>))).toBeNull();
  });

  it("clamps sizes and fills missing widths with their defaults", () => {
    const l = layoutFromJson(file({ sizes: { binWidth: 9999, monitorSplit: 0, timelineHeight: 280 } }));
    expect(l?.sizes).toEqual({
      binWidth: 560,
      monitorSplit: 0.2,
      timelineHeight: 280,
      inspectorWidth: 272,
      assistantWidth: 340,
      deliverablesWidth: 260,
    });
    expect(clampPanelSizes({ binWidth: 1, timelineHeight: 5000 })).toMatchObject({ binWidth: 180, timelineHeight: 800, monitorSplit: 0.5 });
  });

  it("reads the accent, legacy track content and the view leniently", () => {
    expect(layoutFromJson(file({ accent: "#abc" }))?.accent).toBe("#AABBCC");
    expect(layoutFromJson(file({ accent: "tomato" }))?.accent).toBe("#FB702C");
    const legacy = layoutFromJson(file({ trackContent: false }))!;
    expect([legacy.timeline.videoStyle, legacy.timeline.audioStyle]).toEqual(["none", "none"]);
    expect(parseViewState({ playhead: 12.6, zoom: 100, tool: "lasso", programZoom: "2" })).toEqual({
      playhead: 13,
      tool: "select",
      snapping: true,
      segmentMode: "off",
      zoom: 30,
      scrollFrame: 0,
      programZoom: 1,
      focusedPanel: "timeline",
    });
    expect(parseViewState("x")).toEqual(parseViewState({}));
    expect(parseViewState({ playhead: -5, scrollFrame: Infinity, programZoom: 0.01, focusedPanel: "source" })).toMatchObject({
      playhead: 0,
      scrollFrame: 0,
      programZoom: 0.25,
      focusedPanel: "source",
    });
    // Frames stay within the exact integers, and rounding never lands past the largest one.
    const max = Number.MAX_SAFE_INTEGER;
    for (const [stored, read] of [
      [2 ** 60, max],
      [max, max],
      [2 ** 53, max],
      [2 ** 52 + 1, 2 ** 52 + 1],
      [0.49999999999999994, 0],
      [2.5, 3],
    ]) {
      expect(parseViewState({ playhead: stored, scrollFrame: stored }), String(stored)).toMatchObject({
        playhead: read,
        scrollFrame: read,
      });
    }
  });

  it("writes the file with its keys in order, two-space indented, and reads it back", () => {
    const l = defaultLayout();
    l.panels.color = { mode: "windowed", x: 5, y: 6, open: true };
    const text = layoutToText(l);
    expect(text.split("\n").slice(0, 4)).toEqual(["{", '  "v": 1,', '  "kind": "splicewright-layout",', '  "panels": {']);
    expect(Object.keys(JSON.parse(text))).toEqual(["v", "kind", "panels", "sizes", "accent", "timeline", "view"]);
    expect(JSON.parse(text).panels.color.mode).toBe("windowed");
    const back = parseLayout(text)!;
    expect(back.panels.color.mode).toBe("floating");
    expect({ ...back, panels: { ...back.panels, color: l.panels.color } }).toEqual(l);
  });

  it("reports text that is not JSON and stays silent about a wrong shape", () => {
    vi.mocked(reportError).mockClear();
    expect(parseLayout("{nope")).toBeNull();
    expect(reportError).toHaveBeenCalledWith(expect.any(SyntaxError), { operation: "panel-layout.parseLayout" });
    vi.mocked(reportError).mockClear();
    expect(parseLayout('{"v":1}')).toBeNull();
    expect(reportError).not.toHaveBeenCalled();
  });

  it("keeps a floating frame reachable inside the window", () => {
    expect(clampPanelPosition(-50, 9000, 1000, 700)).toEqual({ x: 0, y: 660 });
    expect(clampPanelPosition(60, 10, 100, 700)).toEqual({ x: 0, y: 10 });
  });

  it("names the file after the layout with reserved characters made dashes", () => {
    expect(layoutFileName("a/b:c")).toBe("a-b-c.json");
    expect(layoutFileName('x\\\\y*?"<>|z')).toBe("x-y-z.json");
  });
});
