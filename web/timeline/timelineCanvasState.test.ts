// @vitest-environment jsdom
import { createRoot, createSignal } from "solid-js";
import { afterEach, describe, expect, it, vi } from "vitest";
import { createTimelineCanvasState } from "./timelineCanvasState";
import type { TimelineStore } from "./ports";

let resize: (() => void) | undefined;
class ManualResizeObserver {
  constructor(cb: () => void) {
    resize = cb;
  }
  observe() {}
  disconnect() {
    resize = undefined;
  }
}

function mount() {
  const [zoom, setZoom] = createSignal(2);
  const widths: number[] = [];
  let active = false;
  const calls: string[] = [];
  const store = {
    zoom,
    setZoom,
    scrollFrame: () => 0,
    setScrollFrame: () => {},
    setViewportWidth: (w: number) => void widths.push(w),
    gestures: { isActive: () => active, cancel: () => void calls.push("cancel") },
    bumpGesture: () => void calls.push("bump"),
  } as unknown as TimelineStore;
  const wrapper = document.createElement("div");
  const canvas = document.createElement("canvas");
  wrapper.append(canvas);
  let clientWidth = 640;
  Object.defineProperty(canvas, "clientWidth", { get: () => clientWidth });
  const { state, dispose } = createRoot((dispose) => ({
    state: createTimelineCanvasState(store, { wrapper: () => wrapper, canvas: () => canvas }),
    dispose,
  }));
  return {
    state,
    dispose,
    widths,
    calls,
    zoom,
    canvas,
    setWidth: (w: number) => void (clientWidth = w),
    setActive: (a: boolean) => void (active = a),
  };
}

afterEach(() => vi.unstubAllGlobals());

describe("the timeline canvas's state", () => {
  it("measures the width on mount and on each resize, falling back to the default when hidden", () => {
    vi.stubGlobal("ResizeObserver", ManualResizeObserver);
    const m = mount();
    m.setWidth(900);
    resize?.();
    m.setWidth(0);
    resize?.();
    expect([m.widths, m.state.width()]).toEqual([[640, 900, 800], 800]);
    m.dispose();
    expect(resize).toBeUndefined();
  });

  it("Escape cancels an active gesture only, and Ctrl+wheel zooms", () => {
    vi.stubGlobal("ResizeObserver", ManualResizeObserver);
    const m = mount();
    window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" }));
    m.setActive(true);
    window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" }));
    m.canvas.dispatchEvent(new WheelEvent("wheel", { deltaY: -100, ctrlKey: true, cancelable: true }));
    expect(m.calls).toEqual(["cancel", "bump"]);
    expect(m.zoom()).toBeGreaterThan(2);
    m.dispose();
  });
});
