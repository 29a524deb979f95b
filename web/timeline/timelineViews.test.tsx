// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@solidjs/testing-library";
import { createSignal } from "solid-js";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { TEST_MEDIA } from "../ops/testing/media";
import { printTimeline } from "../ops/testing/notation";
import { useWrenlyNleStore } from "../store";
import { fakeWorld, memoryProject } from "../store/testing/fakes";
import { loadTimeline } from "../store/testing/storeFixture";
import type { ToastMessage } from "../telemetry/toasts";
import { BIN_HAND_DROP_EVENT, SEQUENCE_DROP_MESSAGE } from "./drops";
import { createTimelineGestures } from "./gestures";
import { TimelineCanvas } from "./TimelineCanvas";
import { TrackHeaders } from "./TrackHeaders";
import { TIMECODE_TITLE, TransportControls } from "./TransportControls";

const reports = vi.hoisted(() => [] as { operation: string }[]);
vi.mock("../telemetry/reportError", () => ({
  reportError: (_error: unknown, options: { operation: string }) => void reports.push(options),
}));

const toasts: ToastMessage[] = [];
const onToast = (e: Event) => void toasts.push((e as CustomEvent<ToastMessage>).detail);
beforeEach(() => {
  toasts.length = 0;
  reports.length = 0;
  window.addEventListener("tolvo-toast", onToast);
});
afterEach(() => {
  cleanup();
  window.removeEventListener("tolvo-toast", onToast);
});

/** A real store with the real gestures over fake media neighbours. */
function timelineStore(timeline: string) {
  const world = fakeWorld();
  world.services.createGestures = createTimelineGestures;
  const store = useWrenlyNleStore({ services: world.services, localProject: memoryProject() });
  for (const m of TEST_MEDIA) store.pool.add(m);
  loadTimeline(store, timeline);
  return store;
}

describe("TrackHeaders", () => {
  it("a top row as high as the ruler, then one row per lane with its gap", () => {
    const store = timelineStore("V1: A0-10; V2:; A1:");
    store.setTimelinePrefs({ ...store.timelinePrefs(), trackHeights: { video: 30, audio: 60 } });
    render(() => <TrackHeaders store={store} />);
    const rows = [...document.querySelectorAll<HTMLElement>("[data-track]")];
    expect(rows.map((r) => [r.dataset.track, r.style.height, r.style.marginBottom])).toEqual([
      ["V2", "30px", "2px"],
      ["V1", "30px", "2px"],
      ["A1", "60px", "2px"],
    ]);
    expect((screen.getByTitle("Add a video track").parentElement as HTMLElement).style.height).toBe("24px");
  });

  it("buttons run their operations alone; a refusal is an error toast", () => {
    const store = timelineStore("V1: A0-10; A1:");
    render(() => <TrackHeaders store={store} />);
    fireEvent.click(screen.getByTitle("Add an audio track"));
    expect(store.session.doc.tracksOf("audio").length).toBe(2);
    const v1 = (title: string) => document.querySelector(`[data-track="V1"] [title="${title}"]`)!;
    fireEvent.click(v1("Mute"));
    fireEvent.click(v1("Lock (no edits land here)"));
    expect(store.session.doc.trackById("V1")).toMatchObject({ muted: true, locked: true, solo: false });
    expect(v1("Mute").className).toContain("bg-red-500");
    fireEvent.click(v1("Remove track (must be empty, never the last of its kind)"));
    expect(toasts.map((t) => t.type)).toEqual(["error"]);
    expect(store.session.doc.trackById("V1")).not.toBeNull();
  });

  it("the name targets and untargets its track; zoom steps by 1.4", () => {
    const store = timelineStore("V1:; V2:");
    render(() => <TrackHeaders store={store} />);
    const v2 = () => document.querySelector('[data-track="V2"] button')!;
    expect(v2().getAttribute("title")).toBe("Target this track for edits");
    fireEvent.click(v2());
    expect(store.targetTracks().video).toBe("V2");
    expect(v2().getAttribute("title")).toBe("Targeted for edits — click to untarget");
    expect(v2().className).toContain("bg-accent-strong-80");
    fireEvent.click(screen.getByTitle("Zoom in (timeline)"));
    expect(store.zoom()).toBeCloseTo(2.8, 10);
    fireEvent.click(screen.getByTitle("Zoom out (timeline)"));
    fireEvent.click(screen.getByTitle("Zoom out (timeline)"));
    expect(store.zoom()).toBeCloseTo(2 / 1.4, 10);
  });

  it("read-only: no add or remove, toggles disabled; no tracks: only the top row", () => {
    const store = timelineStore("V1:");
    store.setReadOnly(true);
    render(() => <TrackHeaders store={store} />);
    expect(screen.queryByTitle("Add a video track")).toBeNull();
    expect(screen.queryByTitle("Remove track (must be empty, never the last of its kind)")).toBeNull();
    expect((screen.getByTitle("Solo") as HTMLButtonElement).disabled).toBe(true);
    cleanup();
    const empty = timelineStore("");
    render(() => <TrackHeaders store={empty} />);
    expect(document.querySelectorAll("[data-track]").length).toBe(0);
    expect(screen.getByTitle("Zoom in (timeline)")).toBeTruthy();
  });
});

describe("TransportControls", () => {
  function transport(startTcFrames?: number) {
    const calls: string[] = [];
    const [frame, setFrame] = createSignal(30);
    render(() => (
      <TransportControls
        compact
        playing={false}
        frame={frame()}
        frameRate={{ num: 24, den: 1 }}
        dropFrame={false}
        startTcFrames={startTcFrames}
        onHome={() => calls.push("home")}
        onEnd={() => calls.push("end")}
        onShuttle={(r) => calls.push(`shuttle ${r}`)}
        onStep={(d) => calls.push(`step ${d}`)}
        onTogglePlay={() => calls.push("play")}
        onJump={(f) => calls.push(`jump ${f}`)}
      />
    ));
    return { calls, field: screen.getByTitle(TIMECODE_TITLE) as HTMLInputElement, setFrame };
  }

  it("the eight controls in order with their actions", () => {
    const { calls } = transport();
    const titles = [...document.querySelectorAll("[data-testid=transport] > *")].map((e) => e.getAttribute("title"));
    expect(titles).toEqual([
      "Go to start (Home)",
      "Shuttle reverse (J)",
      "Step back (←)",
      "Play/Pause (Space)",
      "Step forward (→)",
      "Shuttle forward (L)",
      "Go to end (End)",
      TIMECODE_TITLE,
    ]);
    for (const t of titles.slice(0, 7)) fireEvent.click(screen.getByTitle(t!));
    expect(calls).toEqual(["home", "shuttle -2", "step -1", "play", "step 1", "shuttle 2", "end"]);
  });

  it("shows the timecode; typing keeps digits and separators; Enter jumps minus the start", () => {
    const { calls, field } = transport(10);
    expect(field.value).toBe("00:00:01:16");
    fireEvent.focus(field);
    expect(field.value).toBe("");
    fireEvent.input(field, { target: { value: "1a:0b0" } });
    expect(field.value).toBe("1:00");
    fireEvent.keyDown(field, { key: "Enter" });
    expect(calls).toEqual(["jump 14"]);
    expect(field.value).toBe("00:00:01:16");
  });

  it("the current display, Escape or leaving the field jump nowhere", () => {
    const { calls, field } = transport();
    fireEvent.focus(field);
    fireEvent.input(field, { target: { value: "00:00:01:06" } });
    fireEvent.keyDown(field, { key: "Enter" });
    fireEvent.focus(field);
    fireEvent.input(field, { target: { value: "48" } });
    fireEvent.keyDown(field, { key: "Escape" });
    fireEvent.focus(field);
    fireEvent.input(field, { target: { value: "48" } });
    fireEvent.blur(field);
    fireEvent.keyDown(field, { key: "Enter" });
    expect(calls).toEqual([]);
    expect(field.value).toBe("00:00:01:06");
  });

  it("key presses in the field do not reach the page's keymap", () => {
    const { field } = transport();
    const seen = vi.fn();
    window.addEventListener("keydown", seen);
    fireEvent.keyDown(field, { key: " " });
    window.removeEventListener("keydown", seen);
    expect(seen).not.toHaveBeenCalled();
  });
});

describe("TimelineCanvas input", () => {
  // jsdom has no layout: nothing ever resizes.
  globalThis.ResizeObserver ??= class {
    observe() {}
    disconnect() {}
    unobserve() {}
  } as unknown as typeof ResizeObserver;
  const canvasOf = () => document.querySelector("[data-testid=timeline-canvas] canvas") as HTMLCanvasElement;

  it("Ctrl+wheel zooms, a horizontal wheel scrolls, a vertical one changes nothing", () => {
    const store = timelineStore("V1: A0-100");
    render(() => <TimelineCanvas store={store} />);
    const wheel = (init: WheelEventInit) => {
      const e = new WheelEvent("wheel", { cancelable: true, ...init });
      canvasOf().dispatchEvent(e);
      return e.defaultPrevented;
    };
    expect(wheel({ deltaY: 100 })).toBe(true);
    expect([store.zoom(), store.scrollFrame()]).toEqual([2, 0]);
    wheel({ deltaY: 100, ctrlKey: true });
    expect(store.zoom()).toBeCloseTo(2 * 0.8025, 3);
    store.setZoom(2);
    wheel({ deltaX: 50 });
    expect(store.scrollFrame()).toBe(25);
  });

  it("pointer presses drive the store's gestures: a drag moves a clip, Escape cancels", () => {
    const store = timelineStore("V1: A0-50 B100-150");
    store.setSnapping(false);
    render(() => <TimelineCanvas store={store} />);
    const c = canvasOf();
    fireEvent.pointerDown(c, { clientX: 50, clientY: 48 });
    fireEvent.pointerMove(c, { clientX: 90, clientY: 48 });
    expect(printTimeline(store.activeDoc())).toBe("V1: A20-70 B100-150");
    fireEvent.keyDown(window, { key: "Escape" });
    fireEvent.pointerUp(c);
    expect(printTimeline(store.session.doc)).toBe("V1: A0-50 B100-150");
    fireEvent.pointerDown(c, { clientX: 50, clientY: 48 });
    fireEvent.pointerMove(c, { clientX: 90, clientY: 48 });
    fireEvent.pointerUp(c);
    expect(printTimeline(store.session.doc)).toBe("V1: A20-70 B100-150");
    store.undo();
    expect(printTimeline(store.session.doc)).toBe("V1: A0-50 B100-150");
  });

  it("the blade tool shows the scissors cursor", () => {
    const store = timelineStore("V1: A0-50");
    store.setTool("blade");
    render(() => <TimelineCanvas store={store} />);
    fireEvent.pointerMove(canvasOf(), { clientX: 50, clientY: 48 });
    expect(canvasOf().style.cursor).toMatch(/^url\("data:image\/svg\+xml,.*"\) 12 12, crosshair$/);
  });

  it("drops: bad data is reported and places nothing; items land end to end; sequences are refused", () => {
    const store = timelineStore("V1:; A1:");
    const placed: [string, unknown][] = [];
    store.placeInTimeline = (id, at) => {
      placed.push([id, at]);
      return { recStart: at?.recStart ?? 0, recDur: id === "x" ? 40 : 10 };
    };
    render(() => <TimelineCanvas store={store} />);
    const wrapper = document.querySelector("[data-testid=timeline-canvas]")!;
    const drop = (text: string) => {
      const e = new Event("drop", { bubbles: true, cancelable: true }) as DragEvent;
      Object.defineProperty(e, "dataTransfer", { value: { types: ["text/tolvo-assets"], getData: () => text } });
      Object.assign(e, { clientX: 200, clientY: 40 });
      wrapper.dispatchEvent(e);
    };
    drop("not json");
    drop('{"a": 1}');
    expect(reports.map((r) => r.operation)).toEqual(["TimelineCanvas.dropBinClips", "TimelineCanvas.dropBinClips"]);
    expect(placed).toEqual([]);
    drop('["x", "seq:s1", "y"]');
    expect(placed).toEqual([
      ["x", { trackId: "V1", recStart: 100 }],
      ["y", { trackId: "V1", recStart: 140 }],
    ]);
    expect(toasts).toEqual([{ message: SEQUENCE_DROP_MESSAGE, type: "info" }]);
    placed.length = 0;
    wrapper.dispatchEvent(new CustomEvent(BIN_HAND_DROP_EVENT, { detail: { assetIds: ["seq:s2"], clientX: 10, clientY: 100 } }));
    wrapper.dispatchEvent(new CustomEvent(BIN_HAND_DROP_EVENT, { detail: { assetIds: ["y"], clientX: 10, clientY: 300 } }));
    expect(placed).toEqual([["y", { recStart: 5 }]]);
    expect(toasts.length).toBe(2);
  });
});
