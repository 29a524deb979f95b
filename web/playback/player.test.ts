import { describe, expect, it } from "vitest";
import { MediaPool } from "../model/mediaPool";
import { clip, docOf, track } from "../model/testing/fixtures";
import type { SequenceDoc } from "../model/sequence";
import type { CompositeLayer } from "./compositor";
import { MonitorPlayer, PREPARE_AFTER_MS, type MonitorPlayerDeps } from "./player";
import { MediaUnavailableError } from "../media/mediaUnavailable";

const poolOf = (rate: { num: number; den: number }) => {
  const pool = new MediaPool();
  for (const id of ["m", "n"]) {
    pool.add({
      id,
      info: { durationSec: 40, hasVideo: true, hasAudio: true, width: 320, height: 180, frameRate: rate, isVfr: false, nbFrames: 1000 },
      ptsTable: null,
    });
  }
  return pool;
};

function harness(doc: SequenceDoc, opts: { failOpen?: boolean; gate?: boolean; unavailable?: string[]; pool?: MediaPool } = {}) {
  const opens: string[] = [];
  let time = 0;
  const rafs: (() => void)[] = [];
  const renders: { layers: CompositeLayer[]; size: [number, number]; frame?: { width: number; height: number } }[] = [];
  const shown: { size: { width: number; height: number } | null; changed: () => void; stopped: boolean } = {
    size: null,
    changed: () => undefined,
    stopped: false,
  };
  const requests: { media: string; frame: number; dir?: number; prefetch?: boolean }[] = [];
  const prewarmed: string[] = [];
  const errors: string[] = [];
  const frames: number[] = [];
  const released: unknown[] = [];
  const audioLog: string[] = [];
  let audioFrame = 0;
  const gates: (() => void)[] = [];
  let size: [number, number] = [0, 0];
  const compositors = { made: 0 };
  const timers: { fn: () => void; ms: number; live: boolean }[] = [];
  const readsAhead: string[] = [];
  const deps: MonitorPlayerDeps = {
    canvas: {},
    sources: {
      get: async (media) => {
        opens.push(media);
        if (opts.failOpen) throw new Error(`media ${media} is offline`);
        if (opts.unavailable?.includes(media)) throw new MediaUnavailableError(media, "offline");
        return {
          totalFrames: 1000,
          width: 320,
          height: 180,
          getFrame: async (frame: number, o: { dir?: number; prefetch?: boolean } = {}) => {
            requests.push({ media, frame, ...o });
            if (opts.gate && !o.prefetch) await new Promise<void>((r) => gates.push(r));
            return { media, frame } as never;
          },
          release: (img: unknown) => void released.push(img),
          readAhead: async (first: number, last: number) => void readsAhead.push(`${media} ${first}-${last}`),
        };
      },
      prewarm: (id) => void prewarmed.push(id),
    },
    getDoc: () => doc,
    getPool: () => opts.pool ?? poolOf(doc.settings.frameRate),
    rotationOf: () => 0,
    onFrame: (f) => void frames.push(f),
    onError: (m) => void errors.push(m),
    audio: {
      start: (_d, _p, frame) => {
        audioLog.push(`start ${frame}`);
        audioFrame = frame;
        return () => audioFrame;
      },
      stop: () => void audioLog.push("stop"),
      scrub: (_d, _p, frame) => void audioLog.push(`scrub ${frame}`),
      stopScrub: () => void audioLog.push("stopScrub"),
      prepare: (_d, _p, frame) => void audioLog.push(`prepare ${frame}`),
    },
    compositorFactory: () => (
      compositors.made++,
      {
        resize: (w, h) => void (size = [w, h]),
        render: (layers, o) => void renders.push({ layers: [...layers], size, frame: o.frame }),
        dispose: () => undefined,
      }
    ),
    watchShown: (_canvas, changed) => {
      shown.changed = changed;
      return { size: () => shown.size, stop: () => void (shown.stopped = true) };
    },
    now: () => time,
    raf: (cb) => rafs.push(cb),
    cancelRaf: () => undefined,
    after: (fn, ms) => {
      const t = { fn, ms, live: true };
      timers.push(t);
      return () => void (t.live = false);
    },
  };
  const player = new MonitorPlayer(deps);
  // Lets pending work run, display frames included (a new compositor draws its first picture two frames on).
  const settle = async () => {
    for (let i = 0; i < 4; i++) {
      await new Promise((r) => setTimeout(r, 0));
      rafs.splice(0).forEach((cb) => cb());
    }
  };
  return {
    deps,
    player,
    renders,
    shown,
    compositors,
    requests,
    opens,
    prewarmed,
    errors,
    frames,
    released,
    audioLog,
    readsAhead,
    gates,
    settle,
    advance(ms: number) {
      time += ms;
      rafs.splice(0).forEach((cb) => cb());
    },
    setAudio: (f: number) => void (audioFrame = f),
    /** The rest timers still set, by their delay; runs them when asked. */
    restTimers: (run = false) => {
      const live = timers.splice(0).filter((t) => t.live);
      if (run) live.forEach((t) => t.fn());
      else timers.push(...live);
      return live.map((t) => t.ms);
    },
    setOnline: () => void (opts.failOpen = false),
  };
}

const twoTrackDoc = () =>
  docOf(
    [
      clip("a", "V1", 0, 200, { srcIn: 10 }),
      clip("b", "V1", 200, 100, { mediaId: "n" }),
      clip("c", "V2", 50, 20, { opacity: 0.5, speed: { num: -1, den: 1 }, srcIn: 500 }),
    ],
    {
      tracks: [track("V1", "video", 0), track("V2", "video", 1), track("A1", "audio", 0)],
    },
  );

describe("MonitorPlayer drawing", () => {
  it("draws the layers at the output size, prefetches 12 ahead in each direction and prewarms clips within 24 frames", async () => {
    const doc = twoTrackDoc();
    doc.settings.frameRate = { num: 25, den: 1 };
    const h = harness(doc);
    h.player.seek(180);
    await h.settle();
    expect(h.renders.at(-1)!.size).toEqual([1920, 1080]);
    expect(h.renders.at(-1)!.layers.map((l) => [l.frame, l.opacity])).toEqual([[{ media: "m", frame: 190 }, 1]]);
    expect(h.requests.filter((r) => r.prefetch).map((r) => [r.frame, r.dir])).toEqual([[202, 1]]);
    expect(h.prewarmed).toEqual(["n"]);
    expect(h.released).toEqual([{ media: "m", frame: 190 }]);
    h.player.seek(55);
    await h.settle();
    expect(h.renders.at(-1)!.layers.map((l) => l.opacity)).toEqual([1, 0.5]);
    expect(
      h.requests
        .filter((r) => r.prefetch)
        .slice(-1)
        .map((r) => [r.media, r.frame, r.dir]),
    ).toEqual([["m", 495 - 12, -1]]);
  });

  it("draws at the size the canvas is shown at, never above the output size, and again when it is resized", async () => {
    const h = harness(twoTrackDoc());
    h.shown.size = { width: 876.4, height: 492.6 };
    h.player.seek(10);
    await h.settle();
    // Placed in the output frame, drawn into the shown device pixels.
    expect(h.renders.map((r) => [r.size, r.frame])).toEqual([[[876, 493], { width: 1920, height: 1080 }]]);
    const resized = async (size: { width: number; height: number }) => {
      h.shown.size = size;
      h.shown.changed();
      await h.settle();
      return h.renders.map((r) => r.size);
    };
    expect(await resized({ width: 1400, height: 787.5 })).toEqual([
      [876, 493],
      [1400, 788],
    ]);
    // Zoomed past the output size: the output size; a resize to the size it already draws at draws nothing.
    expect((await resized({ width: 3840, height: 2160 })).at(-1)).toEqual([1920, 1080]);
    expect(await resized({ width: 3000, height: 1700 })).toHaveLength(3);
    expect(h.renders.at(-1)!.layers.map((l) => l.frame)).toEqual([{ media: "m", frame: 20 }]);
    h.player.dispose();
    expect(h.shown.stopped).toBe(true);
  });

  it("draws only the newest frame asked for during a draw", async () => {
    const h = harness(twoTrackDoc(), { gate: true });
    h.player.seek(10);
    await h.settle();
    h.player.seek(20);
    h.player.seek(30);
    h.gates.shift()!();
    await h.settle();
    h.gates.shift()!();
    await h.settle();
    expect(h.requests.filter((r) => !r.prefetch).map((r) => r.frame)).toEqual([20, 40]);
    expect(h.renders.length).toBe(2);
  });

  it("draws again when the document or its media change while a frame draws", async () => {
    const doc = docOf([], { tracks: [track("V1", "video", 0)] });
    const pool = new MediaPool();
    const h = harness(doc, { pool });
    h.player.seek(0);
    // The draw of the empty sequence waits for the compositor's first display
    // frames; meanwhile the project is restored and invalidates the player.
    await new Promise((r) => setTimeout(r, 0));
    const full = poolOf(doc.settings.frameRate);
    for (const id of full.ids()) pool.add(full.require(id));
    doc.clips.push(clip("a", "V1", 0, 50));
    h.player.invalidate();
    await h.settle();
    expect(h.renders.map((r) => r.layers.length)).toEqual([0, 1]);
    await h.settle();
    expect(h.renders).toHaveLength(2);
  });

  it("makes the compositor with the player and draws its first picture two display frames later", async () => {
    const h0 = harness(twoTrackDoc());
    expect(h0.compositors.made).toBe(1);
    const h = harness(twoTrackDoc(), { gate: true });
    const turn = () => new Promise((r) => setTimeout(r, 0));
    h.player.seek(10);
    await turn();
    expect([h.compositors.made, h.renders.length]).toEqual([1, 0]);
    h.gates.shift()!();
    await turn();
    h.advance(0);
    await turn();
    expect(h.renders).toHaveLength(0);
    h.advance(0);
    await turn();
    expect(h.renders).toHaveLength(1);
    h.player.seek(11);
    await turn();
    h.gates.shift()!();
    await turn();
    expect(h.renders).toHaveLength(2);
  });

  it("draws an empty frame black and prewarms the next clip from it", async () => {
    const h = harness(docOf([clip("a", "V1", 30, 50)], { tracks: [track("V1", "video", 0)] }));
    h.player.seek(10);
    await h.settle();
    expect(h.renders.map((r) => r.layers.length)).toEqual([0]);
    expect(h.prewarmed).toEqual(["m"]);
  });

  it("prewarms by the clips as they are after a change of the document", async () => {
    // Clips listed out of order; V2's second clip starts too late to prewarm.
    const doc = docOf([clip("b", "V2", 60, 10, { mediaId: "n" }), clip("a", "V1", 0, 50), clip("c", "V2", 20, 10, { mediaId: "n" })], {
      tracks: [track("V1", "video", 0), track("V2", "video", 1)],
    });
    const h = harness(doc);
    const clipsOf = doc.clipsOf.bind(doc);
    let listed = 0;
    doc.clipsOf = (id) => (listed++, clipsOf(id));
    h.player.seek(5);
    await h.settle();
    expect(h.prewarmed).toEqual(["n"]);
    // Frames played on the same document search the clips, without listing them again.
    for (const f of [6, 7, 8]) {
      h.player.seek(f);
      await h.settle();
    }
    expect(listed).toBe(2);
    h.prewarmed.length = 0;
    // A clip added after frame 5 is prewarmed once the change is known.
    doc.clips.push(clip("d", "V1", 28, 10));
    h.player.invalidate();
    await h.settle();
    expect(h.prewarmed.sort()).toEqual(["m", "n"]);
  });

  it("fails where it is made when the canvas gives no WebGL2 context, with the compositor's text", () => {
    const deps = { ...harness(twoTrackDoc()).deps, compositorFactory: undefined, canvas: { getContext: () => null } };
    expect(() => new MonitorPlayer(deps)).toThrow(new Error("WebGL2 is required for the program monitor"));
  });

  it("shows a failing media's message once, not once per frame, and redraws after invalidate", async () => {
    const h = harness(twoTrackDoc(), { failOpen: true });
    for (const f of [1, 2, 3]) {
      h.player.seek(f);
      await h.settle();
    }
    expect(h.errors).toEqual(["media m is offline"]);
    expect(h.renders.length).toBe(0);
    // A failed frame counts as drawn: asking for it again tries nothing.
    h.player.seek(3);
    await h.settle();
    expect(h.opens).toEqual(["m", "m", "m"]);
    // The media comes back; invalidate draws the same frame again.
    h.player.invalidate();
    await h.settle();
    expect(h.opens).toEqual(["m", "m", "m", "m"]);
    expect(h.errors).toEqual(["media m is offline"]);
    h.setOnline();
    h.player.invalidate();
    await h.settle();
    expect(h.renders.map((r) => r.layers.map((l) => l.frame))).toEqual([[{ media: "m", frame: 13 }]]);
    expect(h.player.currentFrame).toBe(3);
  });

  it("draws media it cannot read as black, without a message: offline bytes, or media not loaded at all", async () => {
    const stacked = () =>
      docOf([clip("a", "V1", 0, 100), clip("b", "V2", 0, 100, { mediaId: "n" })], {
        tracks: [track("V1", "video", 0), track("V2", "video", 1)],
      });
    const offline = harness(stacked(), { unavailable: ["n"] });
    offline.player.seek(10);
    await offline.settle();
    // V2's media is offline: V1's picture is drawn alone.
    expect(offline.renders.at(-1)!.layers.map((l) => l.frame)).toEqual([{ media: "m", frame: 10 }]);
    expect(offline.errors).toEqual([]);

    const pool = poolOf({ num: 24, den: 1 });
    pool.remove("n");
    const unloaded = harness(stacked(), { pool });
    unloaded.player.seek(10);
    await unloaded.settle();
    expect(unloaded.renders.at(-1)!.layers.map((l) => l.frame)).toEqual([{ media: "m", frame: 10 }]);
    expect(unloaded.errors).toEqual([]);
  });

  it("scrubs sound on a changed frame while stopped", async () => {
    const h = harness(twoTrackDoc());
    h.player.seek(5);
    h.player.seek(5);
    h.player.seek(6.4);
    expect(h.audioLog).toEqual(["scrub 5", "scrub 6"]);
  });

  it("makes ready the sound and the pictures' bytes of a play from where the playhead rests, not from where a scrub passed", async () => {
    const doc = twoTrackDoc();
    doc.settings.frameRate = { num: 25, den: 1 };
    const h = harness(doc);
    h.player.seek(5);
    await h.settle();
    h.player.seek(6);
    await h.settle();
    expect(h.restTimers()).toEqual([PREPARE_AFTER_MS]);
    h.restTimers(true);
    expect(h.audioLog.filter((l) => l.startsWith("prepare"))).toEqual(["prepare 6"]);
    await h.settle();
    // 9 s from frame 6 (frames 6..230): a to its end, the reversed c whole, b's first 31 frames.
    expect(h.readsAhead).toEqual(["m 16-209", "m 481-500", "n 0-30"]);
    // A play cancels a rest that has not run out; nothing is prepared while playing.
    h.player.seek(40);
    await h.settle();
    h.player.play(1);
    h.advance(40);
    await h.settle();
    expect(h.restTimers(true)).toEqual([]);
    expect(h.audioLog.filter((l) => l.startsWith("prepare"))).toEqual(["prepare 6"]);
  });
});

describe("MonitorPlayer clock", () => {
  it("plays at rate 2 from frame 100 on a 25 fps sequence to frame 150 after one second", async () => {
    const doc = twoTrackDoc();
    doc.settings.frameRate = { num: 25, den: 1 };
    const h = harness(doc);
    h.player.seek(100);
    h.player.play(2);
    expect(h.audioLog.slice(-2)).toEqual(["stopScrub", "stop"]);
    h.advance(1000);
    expect(h.player.currentFrame).toBe(150);
    await h.settle();
    expect(h.frames.at(-1)).toBe(150);
  });

  it("tells the frame the clock moved to at once, and draws only the newest one when a draw ends", async () => {
    const h = harness(twoTrackDoc(), { gate: true });
    const open = async () => {
      await h.settle();
      h.gates.splice(0).forEach((go) => go());
      await h.settle();
    };
    h.player.seek(10);
    await open();
    const drawn = h.renders.length;
    h.player.play();
    h.setAudio(12);
    h.advance(33);
    expect([h.player.currentFrame, h.frames]).toEqual([12, [12]]);
    // Frame 12 is still decoding: the clock moves on, and frame 13 is never asked for.
    h.setAudio(13);
    h.advance(33);
    h.setAudio(14);
    h.advance(33);
    expect(h.frames).toEqual([12, 13, 14]);
    await open();
    await open();
    expect(h.renders.slice(drawn).map((r) => r.layers[0].frame)).toEqual([
      { media: "m", frame: 22 },
      { media: "m", frame: 24 },
    ]);
    h.player.pause();
    expect(h.frames).toEqual([12, 13, 14]);
  });

  it("prefetches nothing for a picture the clock has already passed by the prefetch distance", async () => {
    const h = harness(twoTrackDoc(), { gate: true });
    const open = async () => {
      await h.settle();
      h.gates.splice(0).forEach((go) => go());
      await h.settle();
    };
    h.player.seek(10);
    await open();
    h.player.play();
    h.setAudio(12);
    h.advance(33);
    // Frame 12's picture comes when the clock is at 30: frame 24 is behind it.
    h.setAudio(30);
    h.advance(33);
    await open();
    await open();
    // Clip "a" shows source frame = sequence frame + 10.
    expect(h.requests.filter((r) => !r.prefetch).map((r) => r.frame)).toEqual([20, 22, 40]);
    expect(h.requests.filter((r) => r.prefetch).map((r) => r.frame)).toEqual([32, 52]);
  });

  it("follows the audio output at rate 1 and restarts the sound on a seek while playing", () => {
    const h = harness(twoTrackDoc());
    h.player.seek(10);
    h.player.play();
    expect(h.audioLog.at(-1)).toBe("start 10");
    h.setAudio(17.6);
    h.advance(5000);
    expect(h.player.currentFrame).toBe(18);
    h.player.seek(40);
    expect(h.audioLog.slice(-2)).toEqual(["stop", "start 40"]);
  });

  it.each([
    ["forwards past the end stops on the last frame", 290, 2, 5000, 299],
    ["backwards stops on frame 0", 20, -4, 5000, 0],
  ])("%s", (_n, from, rate, ms, want) => {
    const h = harness(twoTrackDoc());
    h.player.seek(from);
    h.player.play(rate);
    h.advance(ms);
    expect([h.player.currentFrame, h.player.isPlaying()]).toEqual([want, false]);
  });

  it("ignores play(0) and everything after dispose", () => {
    const h = harness(twoTrackDoc());
    h.player.play(0);
    expect(h.player.isPlaying()).toBe(false);
    h.player.dispose();
    h.player.play(1);
    expect(h.player.isPlaying()).toBe(false);
  });
});
