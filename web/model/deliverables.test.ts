import { describe, expect, test } from "vitest";
import {
  aspectLabel,
  audioPresetById,
  deliverableAudioPresets,
  deliverableById,
  deliverableFramePresets,
  formatExtension,
  formatOf,
  framePresetGroups,
  normalizeDeliverableAudio,
  pruneDeliverableOverrides,
  validateBitrate,
  validateFrameSize,
} from "./deliverables";
import { clip, docOf } from "./testing/fixtures";
import { IDENTITY_TRANSFORM } from "./transform";
import type { Deliverable } from "./types";

const bad = (message: string) => ({ ok: false, code: "BAD_ARGS", message });

describe("frame sizes and bitrates", () => {
  test.each([
    [1920, 1080, null],
    [16, 8192, null],
    [1921, 1080, bad("width must be even (H.264 cannot encode odd dimensions), got 1921")],
    [16, 8194, bad("height must be between 16 and 8192, got 8194")],
    [15, 15, bad("width must be between 16 and 8192, got 15")],
    [1920.5, 7, bad("width must be an integer, got 1920.5")],
    [1920, NaN, bad("height must be an integer, got NaN")],
    [1920, 1081, bad("height must be even (H.264 cannot encode odd dimensions), got 1081")],
    [14, 1081, bad("width must be between 16 and 8192, got 14")],
  ])("validateFrameSize(%d, %d)", (w, h, expected) => {
    expect(validateFrameSize(w, h)).toEqual(expected);
  });

  test.each([
    [null, null],
    [undefined, null],
    [100000, null],
    [800000000, null],
    [99999, bad("bitrate must be an integer between 100000 and 800000000, got 99999")],
    [800000001, bad("bitrate must be an integer between 100000 and 800000000, got 800000001")],
    [5e6 + 0.5, bad("bitrate must be an integer between 100000 and 800000000, got 5000000.5")],
  ])("validateBitrate(%j)", (b, expected) => {
    expect(validateBitrate(b)).toEqual(expected);
  });
});

describe("audio formats", () => {
  test.each([
    [
      { format: "m4a", bitDepth: 24, sampleRate: 22050, channels: 6 },
      { format: "m4a", sampleRate: 48000, channels: 2, bitDepth: 16 },
    ],
    [
      { format: "wav", bitDepth: 32, sampleRate: 96000, channels: 1 },
      { format: "wav", sampleRate: 96000, channels: 1, bitDepth: 32 },
    ],
    [
      { format: "wav", bitDepth: 16, sampleRate: 44100, channels: 2 },
      { format: "wav", sampleRate: 44100, channels: 2, bitDepth: 16 },
    ],
    [
      { format: "flac", bitDepth: 8 },
      { format: "wav", sampleRate: 48000, channels: 2, bitDepth: 24 },
    ],
    [null, { format: "wav", sampleRate: 48000, channels: 2, bitDepth: 24 }],
  ])("normalizeDeliverableAudio(%j)", (input, expected) => {
    expect(normalizeDeliverableAudio(input as never)).toEqual(expected);
  });

  test("presets", () => {
    expect(deliverableAudioPresets.map((p) => [p.id, p.label, p.format, p.sampleRate, p.channels, p.bitDepth])).toEqual([
      ["wav-48-24", "WAV 48k/24", "wav", 48000, 2, 24],
      ["wav-48-16", "WAV 48k/16", "wav", 48000, 2, 16],
      ["wav-mono", "WAV mono", "wav", 48000, 1, 24],
      ["m4a", "M4A (AAC)", "m4a", 48000, 2, 16],
    ]);
    expect(audioPresetById("wav-48-16")!.hint).toBe(
      "Lossless at CD depth — smaller, and fine for anything that is not going to be mastered again.",
    );
    expect(audioPresetById("nope")).toBeNull();
  });
});

describe("frame presets and aspect labels", () => {
  test("groups in order of first appearance", () => {
    expect(framePresetGroups().map((g) => [g.group, g.presets.map((p) => p.id)])).toEqual([
      ["Horizontal", ["hd-720", "hd-1080", "uhd-4k", "dci-4k"]],
      ["Vertical", ["vertical-1080", "vertical-4k"]],
      ["Square & social", ["square-1080", "portrait-4x5"]],
      ["Scope & flat", ["flat-2k", "flat-4k", "scope-2k", "scope-4k"]],
      ["Legacy", ["sd-4x3"]],
    ]);
  });

  test("every preset size is a valid deliverable size, and its label", () => {
    const labels = deliverableFramePresets.map((p) => {
      expect(validateFrameSize(p.width, p.height)).toBeNull();
      return `${p.label} ${aspectLabel(p.width, p.height)}`;
    });
    expect(labels).toEqual([
      "720p HD 16:9",
      "1080p HD 16:9",
      "4K UHD 16:9",
      "DCI 4K 1.90:1",
      "Vertical 9:16 9:16",
      "Vertical 9:16 4K 9:16",
      "Square 1:1 1:1",
      "Portrait 4:5 4:5",
      "Flat 1.85 (2K) 1.85:1",
      "Flat 1.85 (4K) 1.85:1",
      "Scope 2.39 (2K) 2.39:1",
      "Scope 2.39 (4K) 2.39:1",
      "4:3 4:3",
    ]);
  });

  test.each([
    [0, 1080, "—"],
    [1920, -1, "—"],
    [NaN, 1080, "—"],
    [1919.6, 1080.4, "16:9"],
    [2400, 100, "24:1"],
    [2500, 100, "25.00:1"],
  ])("aspectLabel(%d, %d) = %s", (w, h, label) => {
    expect(aspectLabel(w, h)).toBe(label);
  });
});

describe("output formats", () => {
  const vertical: Deliverable = {
    id: "d1",
    name: "Vertical",
    kind: "video",
    audio: null,
    width: 1080,
    height: 1920,
    fit: "crop",
    bitrate: 8000000,
    overrides: {},
    opacityOverrides: {},
  };
  const stems: Deliverable = {
    ...vertical,
    id: "d2",
    name: "Stems",
    kind: "audio",
    audio: { format: "m4a", sampleRate: 48000, channels: 2, bitDepth: 16 },
    width: 1920,
    height: 1080,
  };

  test("master, video and audio deliverables", () => {
    const doc = docOf([]);
    doc.deliverables.push(vertical, stems);
    expect(formatOf(doc, null)).toEqual({
      kind: "video",
      audio: null,
      width: 1920,
      height: 1080,
      fit: "letterbox",
      bitrate: null,
      name: "Master",
    });
    expect(formatOf(doc, vertical)).toEqual({
      kind: "video",
      audio: null,
      width: 1080,
      height: 1920,
      fit: "crop",
      bitrate: 8000000,
      name: "Vertical",
    });
    const f = formatOf(doc, stems);
    expect(f.audio).toEqual(stems.audio);
    expect(f.audio).not.toBe(stems.audio);
    expect([
      formatExtension(formatOf(doc, null)),
      formatExtension(f),
      formatExtension({ kind: "audio", audio: { ...stems.audio!, format: "wav" } }),
    ]).toEqual(["mp4", "m4a", "wav"]);
    expect(formatExtension({ kind: "audio", audio: null })).toBe("mp4");
    expect(deliverableById(doc, "d2")).toBe(stems);
    expect([deliverableById(doc, ""), deliverableById(doc, null), deliverableById(doc, "zz")]).toEqual([null, null, null]);
  });

  test("formats of deliverables made from the presets", () => {
    const doc = docOf([]);
    const fromFrame = deliverableFramePresets.map((p) => formatOf(doc, { ...vertical, name: p.label, width: p.width, height: p.height }));
    expect(fromFrame.map((f) => `${f.name} ${f.width}x${f.height} ${formatExtension(f)}`).slice(0, 3)).toEqual([
      "720p HD 1280x720 mp4",
      "1080p HD 1920x1080 mp4",
      "4K UHD 3840x2160 mp4",
    ]);
    const fromAudio = deliverableAudioPresets.map((p) => {
      const audio = normalizeDeliverableAudio(p);
      return formatOf(doc, { ...stems, name: p.label, audio });
    });
    expect(fromAudio.map((f) => [f.name, f.audio, formatExtension(f)])).toEqual([
      ["WAV 48k/24", { format: "wav", sampleRate: 48000, channels: 2, bitDepth: 24 }, "wav"],
      ["WAV 48k/16", { format: "wav", sampleRate: 48000, channels: 2, bitDepth: 16 }, "wav"],
      ["WAV mono", { format: "wav", sampleRate: 48000, channels: 1, bitDepth: 24 }, "wav"],
      ["M4A (AAC)", { format: "m4a", sampleRate: 48000, channels: 2, bitDepth: 16 }, "m4a"],
    ]);
  });

  test("pruning drops overrides of clips that no longer exist", () => {
    const doc = docOf([clip("a", "V1", 0, 10), clip("b", "V1", 10, 10)]);
    doc.deliverables.push(
      { ...vertical, overrides: { a: { ...IDENTITY_TRANSFORM }, gone: { ...IDENTITY_TRANSFORM } }, opacityOverrides: { b: 0.5 } },
      { ...stems, overrides: {}, opacityOverrides: { gone: 1, b: 0 } },
      { ...vertical, id: "d3", overrides: { b: { ...IDENTITY_TRANSFORM } }, opacityOverrides: {} },
    );
    expect(pruneDeliverableOverrides(doc)).toEqual(["d1", "d2"]);
    expect(Object.keys(doc.deliverables[0].overrides)).toEqual(["a"]);
    expect(doc.deliverables[1].opacityOverrides).toEqual({ b: 0 });
    expect(pruneDeliverableOverrides(doc)).toEqual([]);
  });
});
