// @vitest-environment jsdom
// The timeline's two layers while the program monitor plays, on a fake clock:
// a played frame repaints the playhead layer (as narrow as the playhead,
// moved to it), and the clip layer only when the view scrolls to keep the
// playhead in sight.
import { cleanup, render } from "@solidjs/testing-library";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { TEST_MEDIA } from "../ops/testing/media";
import { MonitorPlayer } from "../playback/player";
import { useWrenlyNleStore } from "../store";
import { fakeWorld, memoryProject } from "../store/testing/fakes";
import { loadTimeline } from "../store/testing/storeFixture";
import { createTimelineGestures } from "./gestures";
import { TimelineCanvas } from "./TimelineCanvas";

const draws = vi.hoisted(() => ({ clips: 0, playheads: [] as number[] }));
vi.mock("./timelineDraw", async (original) => {
  const real = await original<typeof import("./timelineDraw")>();
  return {
    ...real,
    drawTimeline: () => void (draws.clips += 1),
    drawPlayhead: (_ctx: unknown, x: number) => void draws.playheads.push(x),
  };
});

beforeAll(() => {
  // jsdom has neither layout nor 2D contexts: a context that does nothing, a width of 600 px.
  globalThis.ResizeObserver ??= class {
    observe() {}
    disconnect() {}
    unobserve() {}
  } as unknown as typeof ResizeObserver;
  vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockImplementation(
    () => ({ setTransform() {}, clearRect() {} }) as unknown as CanvasRenderingContext2D,
  );
  vi.spyOn(HTMLCanvasElement.prototype, "clientWidth", "get").mockReturnValue(600);
});
afterEach(cleanup);

/** A real store and a real program player whose clock and display frames the test turns. */
function playingTimeline(timeline: string) {
  let now = 0;
  let pending = new Map<number, () => void>();
  let ids = 0;
  const world = fakeWorld();
  world.services.createGestures = createTimelineGestures;
  world.services.createMonitorPlayer = (deps) =>
    new MonitorPlayer({
      ...deps,
      audio: undefined, // the wall clock drives the frame
      sources: {
        get: async () => ({ totalFrames: 0, width: 0, height: 0, getFrame: async () => null, release() {}, readAhead: async () => {} }),
        prewarm() {},
      },
      compositorFactory: () => ({ resize() {}, render() {}, dispose() {} }),
      now: () => now,
      raf: (cb) => (pending.set(++ids, cb), ids),
      cancelRaf: (id) => void pending.delete(id),
    });
  const store = useWrenlyNleStore({ services: world.services, localProject: memoryProject() });
  for (const m of TEST_MEDIA) store.pool.add(m);
  loadTimeline(store, timeline);
  store.attachCanvas({});
  return {
    store,
    /** One display frame `ms` after the last, and the drawing of its picture. */
    async frame(ms: number) {
      now += ms;
      const due = [...pending.values()];
      pending = new Map();
      for (const cb of due) cb();
      await new Promise((r) => setTimeout(r, 0));
    },
  };
}

describe("the timeline while playing", () => {
  it("a played frame redraws the playhead only; a scroll to keep it in view redraws the clips once", async () => {
    // 24 fps, zoom 2 on 600 px: 300 frames in view.
    const { store, frame } = playingTimeline("V1: A0-400 B400-800");
    const { container } = render(() => <TimelineCanvas store={store} />);
    const playheadLayer = container.querySelector<HTMLCanvasElement>("[data-layer=playhead]")!;
    // The layer spans the playhead's columns and moves with it.
    const placed = () => [playheadLayer.width, playheadLayer.style.transform];
    expect(draws.clips).toBe(1);
    // The parked monitor's first picture, two display frames after its canvas is made.
    for (let i = 0; i < 3; i++) await frame(0);
    store.togglePlay();
    draws.clips = 0;
    draws.playheads.length = 0;

    await frame(1000 / 24);
    expect(store.playhead()).toBe(1);
    expect([draws.clips, draws.playheads]).toEqual([0, [2]]);
    expect(placed()).toEqual([16, "translateX(-4px)"]);

    // Frame 300 is the first out of view: the view jumps to put it a tenth from the left.
    store.scrubTo(299);
    draws.clips = 0;
    draws.playheads.length = 0;
    await frame(1000 / 24);
    expect([store.playhead(), store.scrollFrame()]).toEqual([300, 270]);
    expect([draws.clips, draws.playheads]).toEqual([1, [60]]);
    expect(placed()).toEqual([16, "translateX(54px)"]);

    draws.clips = 0;
    draws.playheads.length = 0;
    await frame(1000 / 24);
    expect([draws.clips, draws.playheads]).toEqual([0, [62]]);
  });
});
