import { describe, expect, it } from "vitest";
import type { Keyframe, SequenceDoc } from "../model";
import { applyOps, forkDoc } from "../ops";
import { testPool } from "../ops/testing/media";
import { parseTimeline } from "../ops/testing/notation";
import {
  clampTrackHeight,
  frameToX,
  gainLane,
  gainPoints,
  gainToY,
  hitTest,
  laneAt,
  rulerStep,
  timelineHeight,
  trackClips,
  trackLanes,
  visibleFrameRange,
  xToFrame,
  yToGain,
  type Lane,
  type TimelineHit,
  type Viewport,
} from "./geometry";

const vp = (zoom = 2, scrollFrame = 0, width = 800): Viewport => ({ zoom, scrollFrame, width });
const r6 = (n: number) => Math.round(n * 1e6) / 1e6;
const key = (id: string, offset: number, value: number): Keyframe => ({ id, offset, value, interp: "linear", bezier: null });

function withMarker(doc: SequenceDoc, frame: number, id = "mk"): SequenceDoc {
  doc.markers.push({ id, frame, label: "", color: "#FFC53D" });
  return doc;
}

/** A short, comparable form of a hit. */
function brief(h: TimelineHit): string {
  switch (h.kind) {
    case "marker":
      return `marker ${h.marker.id} @${h.frame}`;
    case "ruler":
    case "none":
      return `${h.kind} @${h.frame}`;
    case "lane":
      return `lane ${h.track.id} @${h.frame}`;
    case "transition":
      return `transition ${h.transition.id}`;
    case "clip":
      return `clip ${h.clip.id} ${h.zone}`;
    case "automation":
      return `automation ${h.clip.id} ${h.keyframe?.id ?? "line"} ${h.value.toFixed(2)} @${h.frame}`;
  }
}

describe("frames and pixels", () => {
  it.each([
    // x, zoom, scroll → frame (halves round up, negatives left of 0)
    [0, 2, 0, 0],
    [1, 2, 0, 1], // 0.5 rounds up
    [0.9, 2, 0, 0],
    [-1, 2, 0, 0], // -0.5 rounds toward +∞
    [-3, 2, 0, -1],
    [10, 0.05, 100, 300],
    [15, 30, 2.5, 3],
  ])("xToFrame(%s) at zoom %s, scroll %s is %s", (x, zoom, scroll, frame) => {
    expect(xToFrame(x, vp(zoom, scroll))).toBe(frame);
  });

  it("frameToX is not rounded and the visible range spans the width plus one", () => {
    expect(frameToX(10.25, vp(2, 3.5))).toBe(13.5);
    expect(visibleFrameRange(vp(2, 3.5, 801))).toEqual({ inFrame: 3, outFrame: 405 });
  });
});

describe("lanes", () => {
  it("V2, V1, A1, A2 at default heights stack at 24, 74, 124, 174 in a 224 px canvas", () => {
    const doc = parseTimeline("V1:; V2:; A1:; A2:");
    const lanes = trackLanes(doc).map((l: Lane) => [l.track.id, l.y, l.height]);
    expect(lanes).toEqual([
      ["V2", 24, 48],
      ["V1", 74, 48],
      ["A1", 124, 48],
      ["A2", 174, 48],
    ]);
    expect(timelineHeight(doc)).toBe(224);
    expect([71, 72, 73, 74].map((y) => laneAt(doc, y)?.track.id ?? null)).toEqual(["V2", null, null, "V1"]);
    expect(hitTest(doc, vp(), 10, 72).kind).toBe("none");
    expect(hitTest(doc, vp(), 10, 300).kind).toBe("none");
  });

  it("heights come per kind; a sequence without tracks is the ruler alone", () => {
    const doc = parseTimeline("V1:; A1:");
    expect(trackLanes(doc, { video: 30, audio: 100 }).map((l) => [l.y, l.height])).toEqual([
      [24, 30],
      [56, 100],
    ]);
    expect(timelineHeight(doc, { video: 30, audio: 100 })).toBe(158);
    const empty = parseTimeline("");
    expect(trackLanes(empty)).toEqual([]);
    expect(timelineHeight(empty)).toBe(24);
    expect(brief(hitTest(empty, vp(), 20, 30))).toBe("none @10");
  });

  it.each([
    [22, 22],
    [21.4, 22],
    [160.4, 160],
    [500, 160],
    [47.5, 48],
    [Infinity, 48],
    [NaN, 48],
    ["60", 48],
  ])("clampTrackHeight(%s) is %s", (value, out) => {
    expect(clampTrackHeight(value)).toBe(out);
  });
});

describe("gain lane", () => {
  const audio = (height: number): Lane => ({ track: parseTimeline("A1:").tracks[0], y: 100, height });

  it("exists from 28 px in audio lanes only", () => {
    expect(gainLane(audio(27))).toBeNull();
    expect(gainLane(audio(28))).toEqual({ y: 106, height: 16 });
    expect(gainLane({ track: parseTimeline("V1:").tracks[0], y: 0, height: 100 })).toBeNull();
  });

  it("maps +12 dB to the top, 0 dB a fifth down, −48 dB and below to the bottom", () => {
    const g = { y: 106, height: 60 };
    expect([12, 0, -48, -96, 40].map((db) => gainToY(db, g))).toEqual([106, 118, 166, 166, 106]);
    expect([106, 118, 166, 200, 0].map((y) => yToGain(y, g))).toEqual([12, 0, -48, -48, 12]);
    expect(yToGain(50, { y: 10, height: 0 })).toBe(12);
  });

  it("gainPoints: both ends, inner keyframes, keyframes at the ends carried, later ones dropped", () => {
    const doc = parseTimeline("A1: a10-20");
    const clip = doc.clips[0];
    clip.keyframes = { gainDb: [key("k0", 0, 0), key("k5", 5, -48), key("k9", 9, 12), key("kx", 12, 12)] };
    const g = { y: 0, height: 60 };
    const pts = gainPoints(clip, g, vp(2, 0));
    expect(pts.map((p) => [p.x, r6(p.y), p.keyframe?.id ?? null])).toEqual([
      [20, 12, "k0"],
      [30, 60, "k5"],
      [38, 0, "k9"],
      [38, 0, "k9"],
    ]);
  });

  it("gainPoints of a one-frame clip without keyframes is two points on the static gain", () => {
    const doc = parseTimeline("A1: a0-1");
    doc.clips[0].gainDb = -6;
    expect(gainPoints(doc.clips[0], { y: 0, height: 60 }, vp()).map((p) => [p.x, r6(p.y), p.keyframe])).toEqual([
      [0, 18, null],
      [0, 18, null],
    ]);
  });
});

describe("track index", () => {
  it("belongs to the clip list: a fork edited after its source was indexed gets its own, and the data does not show it", () => {
    const doc = parseTimeline("V1: A0-50 B50-100; A1: a0-50");
    const ids = (d: SequenceDoc, t: string) => trackClips(d, t).map((c) => `${c.id}${c.recStart}`);
    expect(ids(doc, "V1")).toEqual(["A0", "B50"]);
    const json = JSON.stringify(doc.clips);
    const fork = forkDoc(doc);
    expect(applyOps(fork, testPool(), [{ name: "ripple_trim", args: { clipId: "A", edge: "out", deltaFrames: -10 } }]).ok).toBe(true);
    expect(ids(fork, "V1")).toEqual(["A0", "B40"]);
    expect(ids(doc, "V1")).toEqual(["A0", "B50"]);
    expect(trackClips(fork, "A1")).toEqual(trackClips(doc, "A1"));
    expect(JSON.stringify(doc.clips)).toBe(json);
    expect(Object.keys(doc.clips)).toEqual(["0", "1", "2"]);
  });
});

describe("hitTest", () => {
  // V1 lane at 24..72, A1 lane at 74..122 (gain lane 80..116, 0 dB at y 87.2).
  const doc = () => parseTimeline("V1: A0-50 B50-100 %T@100 C100-200; A1: a0-50 b50-100");

  it("markers are hit in the top 10 px within 5 px at any zoom; below that the ruler", () => {
    for (const zoom of [0.05, 2, 30]) {
      const d = withMarker(doc(), 100);
      const mx = frameToX(100, vp(zoom));
      expect(brief(hitTest(d, vp(zoom), mx + 5, 5)).startsWith("marker mk")).toBe(true);
      expect(brief(hitTest(d, vp(zoom), mx - 5, 0)).startsWith("marker mk")).toBe(true);
      expect(hitTest(d, vp(zoom), mx + 5.5, 5).kind).toBe("ruler");
      expect(hitTest(d, vp(zoom), mx, 10).kind).toBe("ruler");
    }
    expect(brief(hitTest(withMarker(doc(), 100), vp(), 200, 12))).toBe("ruler @100");
  });

  it("of two equally near markers the earlier in frame order wins", () => {
    const d = withMarker(withMarker(doc(), 104, "late"), 100, "early");
    expect(brief(hitTest(d, vp(), 204, 3))).toBe("marker early @102");
  });

  it.each([
    // x, y → hit
    [50, 40, "clip A body"],
    [4, 40, "clip A edge-in"],
    [94, 40, "clip A edge-out"],
    [100, 40, "clip A edge-out"], // the cut itself belongs to the earlier clip
    [100.5, 40, "clip B edge-in"],
    [106, 40, "clip B edge-in"],
    [107, 40, "clip B body"],
    [199, 30, "transition T"], // upper third of the lane
    [199, 41, "clip B edge-out"], // below it the clip
    [410, 40, "lane V1 @205"],
    [410, 100, "lane A1 @205"],
  ])("at (%s, %s): %s", (x, y, out) => {
    expect(brief(hitTest(doc(), vp(), x, y))).toBe(out);
  });

  it("on a clip narrower than 12 px the edge-in zone takes its first 6 px", () => {
    const d = parseTimeline("V1: A0-5");
    expect([0, 5, 6, 9, 10].map((x) => brief(hitTest(d, vp(), x, 40)))).toEqual([
      "clip A edge-in",
      "clip A edge-in",
      "clip A edge-in",
      "clip A edge-out",
      "clip A edge-out",
    ]);
  });

  it("the gain line is hit within 6 px, before edges and transitions", () => {
    // One audio lane at 24..72: gain lane 30..66, 0 dB at y 37.2.
    const d = parseTimeline("A1: a0-50 %T@50 b50-100");
    expect(brief(hitTest(d, vp(), 50, 43.1))).toBe("automation a line -9.83 @25");
    expect(hitTest(d, vp(), 50, 43.3).kind).toBe("clip");
    expect(brief(hitTest(d, vp(), 2, 37))).toBe("automation a line 0.33 @1"); // edge zone
    expect(brief(hitTest(d, vp(), 100.5, 37))).toBe("automation b line 0.33 @50"); // under the transition
    expect(hitTest(d, vp(), 100.5, 28).kind).toBe("transition");
  });

  it("gain keyframes are hit within 6 px in both axes and report their own value", () => {
    const d = parseTimeline("A1: a0-50");
    d.clips[0].keyframes = { gainDb: [key("k", 10, -18)] }; // at x 20, y 48
    expect(brief(hitTest(d, vp(), 26, 54))).toBe("automation a k -18.00 @13");
    expect(brief(hitTest(d, vp(), 14, 42))).toBe("automation a k -18.00 @7");
    expect(brief(hitTest(d, vp(), 27, 48))).toBe("automation a line -18.00 @14");
  });

  it("a 27 px audio lane has no gain lane, so no automation hits", () => {
    const d = parseTimeline("A1: a0-50");
    const heights = { video: 48, audio: 27 };
    for (let y = 24; y < 51; y++) expect(hitTest(d, vp(), 50, y, heights).kind).toBe("clip");
  });
});

describe("rulerStep", () => {
  it.each([
    [2, 24, 64, 48],
    [30, 24, 64, 6],
    [0.05, 24, 64, 1440],
    [0.01, 24, 64, 7200], // a minute too narrow: five
    [0.0005, 24, 64, 172800], // two hours, for a feature zoomed to fit
    [0.00001, 24, 64, 1036800], // none qualifies: twelve hours
    [64, 24, 64, 1],
    [1, 29.97, 64, 150],
    [2, 24, 48, 24],
  ])("zoom %s at %s fps (min %s px) ticks every %s frames", (zoom, fps, minPx, step) => {
    expect(rulerStep({ zoom }, fps, minPx)).toBe(step);
  });
});
