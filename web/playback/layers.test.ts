import { describe, expect, it } from "vitest";
import { MediaPool } from "../model/mediaPool";
import { clip, docOf, track, transition } from "../model/testing/fixtures";
import type { Clip, Deliverable, Track } from "../model/types";
import { activeTracks, audioSpans, layerDraws, spanFadeGain, spanGainDb, videoLayersAt } from "./layers";

function poolOf(frames = 1000): MediaPool {
  const pool = new MediaPool();
  for (const id of ["m", "n"]) {
    pool.add({
      id,
      info: {
        durationSec: frames / 24,
        hasVideo: true,
        hasAudio: true,
        width: 1920,
        height: 1080,
        frameRate: { num: 24, den: 1 },
        isVfr: false,
        nbFrames: frames,
      },
      ptsTable: null,
    });
  }
  return pool;
}

const vt = (id: string, index: number, extra: Partial<Track> = {}): Track => ({ ...track(id, "video", index), ...extra });
const at = (id: string, index: number, extra: Partial<Track> = {}): Track => ({ ...track(id, "audio", index), ...extra });
const aclip = (id: string, trackId: string, s: number, d: number, extra: Partial<Clip> = {}) =>
  clip(id, trackId, s, d, { role: "audio", ...extra });

describe("activeTracks", () => {
  it.each([
    ["none solo: the unmuted ones", [{}, { muted: true }, {}], ["V0", "V2"]],
    ["one solo wins over unmuted others", [{}, { solo: true }, {}], ["V1"]],
    ["solo and muted still plays", [{ solo: true, muted: true }, {}, {}], ["V0"]],
  ])("%s", (_n, flags, want) => {
    const tracks = (flags as Partial<Track>[]).map((f, i) => vt(`V${i}`, 2 - i, f));
    const doc = docOf([], { tracks: [...tracks, at("A1", 0, { solo: true })] });
    expect(
      activeTracks(doc, "video")
        .map((t) => t.id)
        .sort(),
    ).toEqual(want);
  });

  it("orders by index and keeps video solo from affecting audio", () => {
    const doc = docOf([], { tracks: [vt("V2", 1), vt("V1", 0, { solo: true }), at("A2", 1), at("A1", 0)] });
    expect(activeTracks(doc, "audio").map((t) => t.id)).toEqual(["A1", "A2"]);
  });
});

describe("videoLayersAt", () => {
  it("takes the clip under the frame per track, bottom first, with handles clamped", () => {
    const doc = docOf(
      [
        clip("a", "V1", 0, 48, { srcIn: 10 }),
        clip("b", "V2", 10, 20, {
          mediaId: "n",
          speed: { num: -1, den: 1 },
          srcIn: 30,
          color: { exposure: 1, contrast: 0, saturation: 1, temperature: 0, tint: 0 },
        }),
      ],
      { tracks: [vt("V2", 1), vt("V1", 0)] },
    );
    const layers = videoLayersAt(doc, poolOf(), 12);
    expect(layers.map((l) => [l.trackId, l.clipId, l.sourceFrame, l.reversed])).toEqual([
      ["V1", "a", 22, false],
      ["V2", "b", 28, true],
    ]);
    expect(layers[1].color).toEqual(doc.clips[1].color);
    expect(layers[1].color).not.toBe(doc.clips[1].color);
    expect(videoLayersAt(doc, poolOf(), 48)).toEqual([]);
  });

  it("gives progress 0.25 six frames into a centred 24-frame dissolve", () => {
    const doc = docOf([clip("a", "V1", 0, 48), clip("b", "V1", 48, 48, { mediaId: "n" })], {
      transitions: [transition("t", "V1", 48, { durFrames: 24 })],
    });
    const [layer] = videoLayersAt(doc, poolOf(), 42);
    expect(layer.clipId).toBe("a");
    expect(layer.sourceFrame).toBe(42);
    expect(layer.transition).toMatchObject({ kind: "cross-dissolve", progress: 0.25, durFrames: 24, edge: null });
    // The incoming clip reads its head handle before its start (clamped at 0).
    expect(layer.transition!.incoming).toMatchObject({ clipId: "b", sourceFrame: 0 });
    expect(layerDraws([layer]).map((d) => [d.layer.clipId, d.opacity])).toEqual([
      ["a", 1],
      ["b", 0.25],
    ]);
  });

  it("reads the outgoing clip's tail past its end inside the dissolve", () => {
    const doc = docOf([clip("a", "V1", 0, 48), clip("b", "V1", 48, 48, { srcIn: 100 })], {
      transitions: [transition("t", "V1", 48, { durFrames: 24 })],
    });
    const [layer] = videoLayersAt(doc, poolOf(), 54);
    expect(layer.clipId).toBe("a");
    expect(layer.sourceFrame).toBe(54);
    expect(layer.transition!.incoming!.sourceFrame).toBe(106);
    expect(layer.transition!.progress).toBe(0.75);
  });

  it.each([
    ["outgoing only fades out", [clip("a", "V1", 0, 48)], 48, "a", "out", 0.75],
    ["incoming only fades in", [clip("b", "V1", 48, 48)], 48, "b", "in", 0.25],
  ] as const)("one-sided dissolve: %s", (_n, clips, edit, id, edge, opacity) => {
    const doc = docOf([...clips, clip("low", "V0", 0, 200)], {
      tracks: [vt("V1", 1), vt("V0", 0)],
      transitions: [transition("t", "V1", edit, { durFrames: 8, alignment: "center" })],
    });
    const layers = videoLayersAt(doc, poolOf(), 46);
    expect(layers.map((l) => l.clipId)).toEqual(["low", id]);
    expect(layers[1].transition).toMatchObject({ edge, incoming: null, progress: 0.25 });
    expect(layerDraws(layers).map((d) => d.opacity)).toEqual([1, opacity]);
  });

  it("applies the deliverable's overrides and its fit", () => {
    const doc = docOf([clip("a", "V1", 0, 48, { opacity: 0.5 })]);
    const d = {
      id: "d",
      name: "Square",
      kind: "video",
      audio: null,
      width: 1080,
      height: 1080,
      fit: "crop",
      bitrate: null,
      overrides: {},
      opacityOverrides: { a: 0.2 },
    } as Deliverable;
    const [layer] = videoLayersAt(doc, poolOf(), 0, d);
    expect(layer.opacity).toBe(0.2);
    expect(layer.transform.fit).toBe("crop");
    expect(videoLayersAt(doc, poolOf(), 0)[0].opacity).toBe(0.5);
  });

  it("fails with the pool's message for media not in the pool", () => {
    const doc = docOf([clip("a", "V1", 0, 48, { mediaId: "gone" })]);
    expect(() => videoLayersAt(doc, poolOf(), 1)).toThrow("media gone is not in the pool");
  });
});

describe("audioSpans", () => {
  const tracks = [vt("V1", 0), at("A1", 0), at("A2", 1)];

  it("extends a crossfaded clip by its short head handle and still fades over the full length", () => {
    const doc = docOf([aclip("x", "A1", 0, 100, { srcIn: 0 }), aclip("y", "A1", 100, 100, { srcIn: 5, mediaId: "n" })], {
      tracks,
      transitions: [transition("t", "A1", 100, { kind: "audio-crossfade", durFrames: 24, fadeShape: "linear" })],
    });
    const [x, y] = audioSpans(doc, poolOf(), 0, 1000);
    expect(y).toMatchObject({
      clipId: "y",
      recStart: 95,
      recDur: 105,
      srcIn: 0,
      fadeInFrames: 24,
      fadeInShape: "linear",
      fadeOutFrames: 0,
    });
    expect(x).toMatchObject({
      clipId: "x",
      recStart: 0,
      recDur: 112,
      srcIn: 0,
      fadeOutFrames: 24,
      fadeOutShape: "linear",
      fadeInShape: "equal-power",
    });
  });

  it("keeps only overlapping spans, ends exclusive, sorted by start then track", () => {
    const doc = docOf([aclip("b", "A2", 10, 10), aclip("a", "A1", 10, 10), aclip("c", "A1", 20, 5)], { tracks });
    expect(audioSpans(doc, poolOf(), 0, 100).map((s) => s.clipId)).toEqual(["a", "b", "c"]);
    expect(audioSpans(doc, poolOf(), 20, 25).map((s) => s.clipId)).toEqual(["c"]);
    expect(audioSpans(doc, poolOf(), 0, 10)).toEqual([]);
  });

  it("moves gain keyframes with the span's start", () => {
    const key = { id: "k", offset: 0, value: -6, interp: "linear", bezier: null } as const;
    const doc = docOf(
      [
        aclip("x", "A1", 0, 50),
        aclip("y", "A1", 50, 50, { srcIn: 20, keyframes: { gainDb: [key, { ...key, id: "k2", offset: 10, value: 0 }] } }),
      ],
      {
        tracks,
        transitions: [transition("t", "A1", 50, { kind: "audio-crossfade", durFrames: 10 })],
      },
    );
    const y = audioSpans(doc, poolOf(), 0, 100).find((s) => s.clipId === "y")!;
    expect(y.recStart).toBe(45);
    expect(y.gainKeyframes!.map((k) => k.offset)).toEqual([5, 15]);
    expect(doc.clips[1].keyframes!.gainDb![0].offset).toBe(0);
    expect(spanGainDb(y, 10)).toBeCloseTo(-3);
    expect(spanGainDb({ ...y, gainKeyframes: null, gainDb: -2 }, 10)).toBe(-2);
  });
});

describe("spanFadeGain", () => {
  const span = (extra: object) =>
    ({ recDur: 100, fadeInFrames: 0, fadeOutFrames: 0, fadeInShape: "equal-power", fadeOutShape: "equal-power", ...extra }) as never;
  it.each([
    ["no fades", {}, 50, 1],
    ["linear in halfway", { fadeInFrames: 10, fadeInShape: "linear" }, 5, 0.5],
    ["exponential in", { fadeInFrames: 10, fadeInShape: "exponential" }, 5, 0.25],
    ["equal-power in", { fadeInFrames: 10 }, 5, Math.SQRT1_2],
    ["after the fade-in", { fadeInFrames: 10, fadeInShape: "linear" }, 10, 1],
    ["linear out, 5 of 10 left", { fadeOutFrames: 10, fadeOutShape: "linear" }, 95, 0.5],
    ["out at the span end", { fadeOutFrames: 10, fadeOutShape: "linear" }, 100, 0],
    ["both fades multiply", { recDur: 10, fadeInFrames: 10, fadeOutFrames: 10, fadeInShape: "linear", fadeOutShape: "linear" }, 5, 0.25],
  ])("%s", (_n, extra, t, want) => {
    expect(spanFadeGain(span(extra), t)).toBeCloseTo(want, 12);
  });
});
