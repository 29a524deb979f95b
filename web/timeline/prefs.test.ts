import { describe, expect, it } from "vitest";
import {
  AUDIO_STYLE_OPTIONS,
  CLIP_NAME_OPTIONS,
  DEFAULT_TIMELINE_PREFS,
  defaultTimelinePrefs,
  isDefaultTimelinePrefs,
  parseTimelinePrefs,
  parseTrackHeights,
  showsClipName,
  VIDEO_STYLE_OPTIONS,
} from "./prefs";
import {
  formatZoomPercent,
  nextProgramZoom,
  prevProgramZoom,
  programViewerSize,
  wheelZoomFactor,
  clampProgramZoom,
  fitScale,
} from "./zoom";

describe("timeline preferences", () => {
  const defaults = defaultTimelinePrefs();

  it.each([
    ["nothing stored", undefined, undefined, defaults],
    ["a non-object", "filmstrip", undefined, defaults],
    ["an array", [1, 2], undefined, defaults],
    [
      "heights out of range and of the wrong type",
      { trackHeights: { video: 500, audio: "60" } },
      undefined,
      { ...defaults, trackHeights: { video: 160, audio: 48 } },
    ],
    [
      "non-finite heights",
      { trackHeights: { video: Infinity, audio: 30.4 } },
      undefined,
      { ...defaults, trackHeights: { video: 48, audio: 30 } },
    ],
    ["a legacy trackContent false", undefined, false, { ...defaults, videoStyle: "none", audioStyle: "none" }],
    [
      "trackContent false yields to stored styles",
      { videoStyle: "head", audioStyle: "rectified" },
      false,
      { ...defaults, videoStyle: "head", audioStyle: "rectified" },
    ],
    ["trackContent other than false", undefined, 0, defaults],
    [
      "unknown values fall back, unknown fields dropped",
      { videoStyle: "strip", audioStyle: 3, clipNames: "never", scrubAudio: "no", extra: 1 },
      undefined,
      { ...defaults, clipNames: "never" },
    ],
    [
      "every field taken over",
      { videoStyle: "head-tail", audioStyle: "none", clipNames: "always", trackHeights: { video: 22, audio: 160 }, scrubAudio: false },
      undefined,
      { videoStyle: "head-tail", audioStyle: "none", clipNames: "always", trackHeights: { video: 22, audio: 160 }, scrubAudio: false },
    ],
  ])("%s", (_name, value, trackContent, out) => {
    expect(parseTimelinePrefs(value, trackContent)).toEqual(out);
  });

  it("parseTrackHeights falls back to the given defaults; the defaults are fresh copies", () => {
    expect(parseTrackHeights(null, { video: 30, audio: 40 })).toEqual({ video: 30, audio: 40 });
    expect(parseTrackHeights({ video: 10 }, { video: 30, audio: 40 })).toEqual({ video: 22, audio: 40 });
    const a = defaultTimelinePrefs();
    a.trackHeights.video = 100;
    expect(DEFAULT_TIMELINE_PREFS.trackHeights.video).toBe(48);
  });

  it("isDefaultTimelinePrefs looks at every field, both heights included", () => {
    expect(isDefaultTimelinePrefs(defaultTimelinePrefs())).toBe(true);
    expect(isDefaultTimelinePrefs({ ...defaults, trackHeights: { video: 48, audio: 49 } })).toBe(false);
    expect(isDefaultTimelinePrefs({ ...defaults, scrubAudio: false })).toBe(false);
    expect(isDefaultTimelinePrefs({ ...defaults, clipNames: "always" })).toBe(false);
  });

  it.each([
    ["never", "filmstrip", "audio", false],
    ["always", "filmstrip", "video", true],
    ["auto", "filmstrip", "video", false],
    ["auto", "filmstrip", "audio", true],
    ["auto", "head", "video", true],
  ])("clip names %s with video style %s on %s: %s", (clipNames, videoStyle, kind, shown) => {
    expect(showsClipName(kind, { clipNames, videoStyle })).toBe(shown);
  });

  it.each([
    ["auto", true, false],
    ["auto", false, true],
    ["never", false, false],
    ["always", true, true],
  ])("clip names %s on a filmstrip video clip whose strip has pictures (%s): %s", (clipNames, filled, shown) => {
    expect(showsClipName("video", { clipNames, videoStyle: "filmstrip" }, filled)).toBe(shown);
  });

  it("the option lists keep the dialog's order and texts", () => {
    expect(VIDEO_STYLE_OPTIONS.map((o) => `${o.id}|${o.label}`)).toEqual([
      "none|None",
      "head|Head only",
      "head-tail|Head and tail",
      "filmstrip|All frames",
    ]);
    expect(AUDIO_STYLE_OPTIONS.map((o) => o.label)).toEqual(["None", "Waveform", "Rectified"]);
    expect(CLIP_NAME_OPTIONS.map((o) => o.label)).toEqual(["Where they fit", "Always", "Never"]);
    expect(VIDEO_STYLE_OPTIONS[1].hint).toBe("One upright thumbnail at the head of the clip — the traditional NLE look.");
    expect(AUDIO_STYLE_OPTIONS[2].hint).toBe(
      "One-sided, growing up from the floor — Avid's shape. Quieter to read down a stack of tracks.",
    );
  });
});

describe("program viewer zoom", () => {
  it.each([
    // z, next, prev
    [1, 1.5, 0.5],
    [1.2, 1.5, 1],
    [0.25, 0.5, 0.25],
    [8, 8, 6],
    [0.1, 0.25, 0.25],
    [20, 8, 8],
    [1 + 1e-10, 1.5, 0.5], // within 1e-9 of a step counts as the step
  ])("from %s: next %s, prev %s", (z, next, prev) => {
    expect(nextProgramZoom(z)).toBe(next);
    expect(prevProgramZoom(z)).toBe(prev);
  });

  it("fit, size and label", () => {
    expect(clampProgramZoom(0.1)).toBe(0.25);
    expect(clampProgramZoom(9)).toBe(8);
    expect(fitScale(960, 1000, 1920, 1080)).toBe(0.5);
    expect(fitScale(0, 100, 1920, 1080)).toBe(0);
    expect(programViewerSize(960, 1000, 1920, 1080, 2)).toEqual({ width: 1920, height: 1080, scale: 1 });
    expect(programViewerSize(960, 1000, 1920, 1080, 100)).toEqual({ width: 7680, height: 4320, scale: 4 });
    const none = programViewerSize(0, 500, 1920, 1080, 3);
    expect(none).toEqual({ width: 1920, height: 1080, scale: 1 });
    expect([none.scale, 0.05, 0.123, 1.5, 0, -1, NaN].map(formatZoomPercent)).toEqual(["100%", "5.0%", "12%", "150%", "—", "—", "—"]);
  });
});

describe("wheelZoomFactor", () => {
  it.each([
    [100, 0, 0.8025],
    [-3, 1, 1.1114],
    [1, 2, 0.768], // 400 px clamped to 120
    [-1000, 0, 1.3021],
    [0, 0, 1],
    [NaN, 0, 1],
    [Infinity, 0, 1],
  ])("(%s, mode %s) is about %s", (deltaY, mode, factor) => {
    expect(wheelZoomFactor(deltaY, mode)).toBeCloseTo(factor, 4);
  });
});
