// @vitest-environment jsdom
import { createRoot } from "solid-js";
import { afterEach, describe, expect, it, vi } from "vitest";
import { createViewerOverlayState } from "./viewerOverlayState";
import { panelStore } from "../testing/panelStore";

const rect = (width: number, height: number) =>
  ({ left: 0, top: 0, width, height, right: width, bottom: height, x: 0, y: 0, toJSON() {} }) as DOMRect;

function mount(timeline = "V1: A0-24; V2: B0-48") {
  const { store, sent } = panelStore(timeline);
  store.applySelection(["A"]);
  const monitor = document.createElement("div");
  const root = document.createElement("div");
  const canvas = document.createElement("canvas");
  monitor.append(root, canvas);
  root.getBoundingClientRect = () => rect(200, 100);
  canvas.getBoundingClientRect = () => rect(200, 100);
  const { s, dispose } = createRoot((dispose) => ({
    s: createViewerOverlayState(
      { store, canvas: () => canvas },
      () => ({ apple: false }),
      () => root,
    ),
    dispose,
  }));
  sent.length = 0;
  return { store, sent, s, dispose, monitor };
}

const press = (x: number, y: number) =>
  ({
    button: 0,
    clientX: x,
    clientY: y,
    pointerId: 1,
    currentTarget: document.createElement("div"),
    preventDefault() {},
    stopPropagation() {},
  }) as unknown as PointerEvent;

afterEach(() => vi.useRealTimers());

describe("the viewer overlay's state", () => {
  it("shows handles for a video clip under the playhead, not when read-only or past the clip", () => {
    const m = mount();
    expect([m.s.rect(), m.s.showHandles()]).toEqual([{ left: 0, top: 0, width: 200, height: 100 }, true]);
    m.store.scrubTo(30);
    expect(m.s.showHandles()).toBe(false);
    m.store.scrubTo(0);
    m.store.setReadOnly(true);
    expect(m.s.showHandles()).toBe(false);
    m.dispose();
  });

  it("a move drag coalesces until the release; a drag cut short by disposal sends nothing more", () => {
    const m = mount();
    m.s.startDrag(press(100, 50), { kind: "move" });
    expect(m.s.dragging()).toBe(true);
    window.dispatchEvent(new MouseEvent("pointermove", { clientX: 150, clientY: 50 }));
    window.dispatchEvent(new MouseEvent("pointerup"));
    expect(m.sent.map((b) => [b.ops[0].args, b.coalesce])).toEqual([
      [{ clipId: "A", transform: { positionX: 0.5, positionY: 0 } }, true],
      [{ clipId: "A", transform: {} }, false],
    ]);
    expect(m.s.dragging()).toBe(false);

    m.sent.length = 0;
    m.s.startDrag(press(100, 50), { kind: "rotate" });
    m.dispose();
    window.dispatchEvent(new MouseEvent("pointermove", { clientX: 150, clientY: 50 }));
    expect(m.sent).toEqual([]);
  });
});
