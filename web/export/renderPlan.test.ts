import { describe, expect, it } from "vitest";
import { MediaPool, type MediaInfo, type SequenceDoc } from "../model";
import { parseTimeline } from "../ops/testing/notation";
import { TEST_MEDIA, testPool } from "../ops/testing/media";
import { buildRenderPlan, renderCutPoints } from "./renderPlan";

const plan = (doc: SequenceDoc, pool = testPool()) => buildRenderPlan(doc, pool, { fit: "letterbox" });

function dissolve(doc: SequenceDoc, editFrame: number, dur = 24) {
  const t = doc.transitions[0];
  t.editFrame = editFrame;
  t.durFrames = dur;
  return doc;
}

describe("renderCutPoints", () => {
  it.each([
    ["an empty sequence", "V1:", [0]],
    ["one clip", "V1: A0-48", [0, 48]],
    ["a clip over another", "V1: A0-48; V2: B10-20", [0, 10, 20, 48]],
    ["audio, which makes no cuts", "V1: A0-48; A1: a5-30", [0, 48]],
  ])("%s", (_, timeline, cuts) => {
    expect(renderCutPoints(parseTimeline(timeline))).toEqual(cuts);
  });

  it("adds keyframes, transition zones, and leaves out muted or non-solo tracks", () => {
    const doc = parseTimeline("V1: A0-100 B100-200 %x@100; V2: C120-150; V3: D10-15");
    dissolve(doc, 100);
    doc.clipById("C")!.keyframes = { opacity: [{ id: "k", offset: 12, value: 0, interp: "linear", bezier: null }] };
    doc.trackById("V3")!.muted = true;
    expect(renderCutPoints(doc)).toEqual([0, 88, 100, 112, 120, 132, 150, 200]);
    doc.trackById("V2")!.solo = true;
    expect(renderCutPoints(doc)).toEqual([0, 120, 132, 150, 200]);
  });
});

describe("buildRenderPlan", () => {
  it("writes nothing to render for an empty sequence", () => {
    expect(plan(parseTimeline("V1:"))).toMatchObject({ v: 1, durationFrames: 0, video: [], audio: [] });
  });

  it("plans one untouched clip with the sequence's settings and every pool item", () => {
    const p = plan(parseTimeline("V1: A0-48@5"));
    expect(p).toMatchObject({
      v: 1,
      frameRate: { num: 24, den: 1 },
      width: 1920,
      height: 1080,
      fit: "letterbox",
      durationFrames: 48,
      output: { sampleRate: 48000, channels: 2 },
    });
    expect(p.video).toEqual([
      {
        tlStart: 0,
        tlEnd: 48,
        layers: [
          {
            clipId: "A",
            mediaId: "m",
            sourceStartFrame: 5,
            speed: null,
            conformed: false,
            opacity: 1,
            color: null,
            geometry: null,
            animation: null,
            transition: null,
          },
        ],
      },
    ]);
    expect(Object.keys(p.media)).toEqual(TEST_MEDIA.map((m) => m.id));
    expect(p.media.h).toEqual({ frameRate: { num: 48, den: 1 }, isVfr: false });
  });

  it("stacks V1 under V2 in the middle segment", () => {
    const p = plan(parseTimeline("V1: A0-48; V2: B10-20@100"));
    expect(p.video.map((s) => [s.tlStart, s.tlEnd, s.layers.map((l) => `${l.clipId}@${l.sourceStartFrame}`)])).toEqual([
      [0, 10, ["A@0"]],
      [10, 20, ["A@10", "B@100"]],
      [20, 48, ["A@20"]],
    ]);
  });

  it("samples keyframed opacity at each segment's first frame and writes the keys at timeline frames", () => {
    const doc = parseTimeline("V1: A100-148");
    const key = (offset: number, value: number) => ({ id: `k${offset}`, offset, value, interp: "linear" as const, bezier: null });
    doc.clipById("A")!.keyframes = { opacity: [key(0, 0), key(12, 1), key(24, 0.5)] };
    const p = plan(doc);
    expect(p.video.map((s) => [s.tlStart, s.layers.map((l) => l.opacity)])).toEqual([
      [0, []],
      [100, [0]],
      [112, [1]],
      [124, [0.5]],
    ]);
    expect(p.video[1].layers[0].animation!.opacity!.map((k) => k.offset)).toEqual([100, 112, 124]);
  });

  it("splits a centred dissolve into its halves with progress ranges and the incoming shot's handle", () => {
    const doc = dissolve(parseTimeline("V1: A0-48 B48-96@30 %x@48"), 48);
    const p = plan(doc);
    expect(p.video.map((s) => [s.tlStart, s.tlEnd])).toEqual([
      [0, 36],
      [36, 48],
      [48, 60],
      [60, 96],
    ]);
    const [first, second] = [p.video[1].layers, p.video[2].layers];
    expect(first).toHaveLength(1);
    expect(first[0]).toMatchObject({ clipId: "A", sourceStartFrame: 36 });
    expect(first[0].transition).toMatchObject({ kind: "cross-dissolve", progressStart: 0, progressEnd: 0.5, edge: null });
    expect(first[0].transition!.incoming).toMatchObject({ clipId: "B", sourceStartFrame: 18 });
    expect(second[0]).toMatchObject({ clipId: "A", sourceStartFrame: 48 });
    expect(second[0].transition).toMatchObject({ progressStart: 0.5, progressEnd: 1 });
    // An incoming clip without handle never reads before frame 0.
    const early = plan(dissolve(parseTimeline("V1: A0-48 B48-96 %x@48"), 48));
    expect(early.video[1].layers[0].transition!.incoming!.sourceStartFrame).toBe(0);
  });

  it.each([
    ["at the end of the last clip", "V1: A0-48 %x@48", 48, "out", [36, 48]],
    ["at the start of the first clip", "V1: A24-72 %x@24", 24, "in", [24, 36]],
  ])("marks a one-sided dissolve %s", (_, timeline, at, edge, [start, end]) => {
    const p = plan(dissolve(parseTimeline(timeline), at));
    const seg = p.video.find((s) => s.tlStart === start && s.tlEnd === end)!;
    expect(seg.layers[0].transition).toMatchObject({ incoming: null, edge });
  });

  it("leaves out muted tracks and keeps only solo ones", () => {
    const doc = parseTimeline("V1: A0-48; V2: B0-48; V3: C0-48");
    doc.trackById("V3")!.muted = true;
    expect(plan(doc).video[0].layers.map((l) => l.clipId)).toEqual(["A", "B"]);
    doc.trackById("V3")!.solo = true;
    expect(plan(doc).video[0].layers.map((l) => l.clipId)).toEqual(["C"]);
  });

  it.each([
    ["25 fps media in a 24 fps sequence", { num: 24, den: 1 }, { num: 25, den: 1 }, false, true],
    ["variable-rate media", { num: 24, den: 1 }, { num: 24, den: 1 }, true, true],
    ["30000/1001 in 30000/1001", { num: 30000, den: 1001 }, { num: 30000, den: 1001 }, false, false],
    ["2997/100 against 30000/1001", { num: 30000, den: 1001 }, { num: 2997, den: 100 }, false, true],
  ])("conforms %s: %s", (_, seqRate, mediaRate, isVfr, conformed) => {
    const info: MediaInfo = { ...TEST_MEDIA[0].info, frameRate: mediaRate, isVfr, nbFrames: 1000 };
    const pool = new MediaPool();
    pool.add({ id: "m", info, ptsTable: isVfr ? Array.from({ length: 1000 }, (_, i) => i / 24) : null });
    const doc = parseTimeline("V1: A0-48");
    doc.settings = { ...doc.settings, frameRate: seqRate };
    expect(plan(doc, pool).video[0].layers[0].conformed).toBe(conformed);
  });

  it("turns a transform into pixel geometry; fit crop alone is not the identity", () => {
    const doc = parseTimeline("V1: A0-48; V2: B0-48#v");
    const identity = {
      scaleX: 1,
      scaleY: 1,
      positionX: 0,
      positionY: 0,
      rotation: 0,
      anchorX: 0,
      anchorY: 0,
      cropLeft: 0,
      cropRight: 0,
      cropTop: 0,
      cropBottom: 0,
    };
    doc.clipById("A")!.transform = { ...identity, scaleX: -0.5, scaleY: 0.5, positionX: 0.5, positionY: -0.5, fit: "letterbox" };
    doc.clipById("B")!.transform = { ...identity, fit: "crop" };
    const pool = new MediaPool();
    pool.add({ id: "m", info: { ...TEST_MEDIA[0].info }, ptsTable: null });
    pool.add({ id: "v", info: { ...TEST_MEDIA[1].info, width: 1440, height: 1080 }, ptsTable: null });
    const [a, b] = plan(doc, pool).video[0].layers;
    expect(a.geometry).toEqual({
      crop: { left: 0, right: 0, top: 0, bottom: 0 },
      width: 960,
      height: 540,
      mirrorX: true,
      mirrorY: false,
      centreX: 480,
      centreY: -270,
      rotation: 0,
    });
    // A 4:3 picture filling 16:9 loses its top and bottom overhang.
    expect(b.geometry).toMatchObject({ width: 1920, height: 1080, crop: { left: 0, right: 0, top: 0.125, bottom: 0.125 } });
  });

  it("writes the audio spans with all their fields", () => {
    const doc = parseTimeline("V1: A0-48; A1: a10-58@24#a");
    doc.clipById("a")!.gainDb = -6;
    expect(plan(doc).audio).toEqual([
      {
        clipId: "a",
        trackId: "A1",
        mediaId: "a",
        recStart: 10,
        recDur: 48,
        srcIn: 24,
        gainDb: -6,
        gainKeyframes: null,
        speed: null,
        fadeInFrames: 0,
        fadeOutFrames: 0,
        fadeInShape: "equal-power",
        fadeOutShape: "equal-power",
      },
    ]);
  });
});
