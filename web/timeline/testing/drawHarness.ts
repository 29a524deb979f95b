// Runs in the browser: draws a scene of a test timeline onto a fresh canvas,
// with generated filmstrip pictures and waveform peaks.
import { parseTimeline } from "../../ops/testing/notation";
import { testPool } from "../../ops/testing/media";
import type { Keyframe, Marks, Selection } from "../../model";
import { createPeaksBuilder, type PeaksData } from "../../playback/peaks";
import { frameToX, timelineHeight } from "../geometry";
import type { ActiveTrim, MarqueeRect } from "../ports";
import { defaultTimelinePrefs, type TimelinePrefs } from "../prefs";
import { drawPlayhead, drawTimeline, timelineColors, type StripPictures, type TimelineScene } from "../timelineDraw";

export interface SceneSpec {
  timeline: string;
  width: number;
  zoom?: number;
  scrollFrame?: number;
  playhead?: number;
  marks?: Marks;
  selection?: Selection;
  markers?: { id: string; frame: number; color: string }[];
  editingMarkerId?: string | null;
  gain?: Record<string, Keyframe[]>;
  labels?: Record<string, string>;
  prefs?: Partial<TimelinePrefs>;
  hoverX?: number | null;
  marquee?: MarqueeRect | null;
  activeTrim?: ActiveTrim | null;
  snappedFrame?: number | null;
  accent?: string;
  targets?: { video: string | null; audio: string | null };
  /** Media with no pictures or peaks (offline). */
  offline?: string[];
}

function makeStrip(): StripPictures {
  const frames: number[] = [];
  const bitmaps: HTMLCanvasElement[] = [];
  for (let i = 0; i < 42; i++) {
    const c = document.createElement("canvas");
    c.width = 78;
    c.height = 44;
    const g = c.getContext("2d")!;
    g.fillStyle = `hsl(${(i * 37) % 360}, 60%, 50%)`;
    g.fillRect(0, 0, 78, 44);
    g.fillStyle = "#fff";
    g.fillRect(0, 0, 20, 44); // marks the picture's left side, to see its turn
    frames.push(i * 24);
    bitmaps.push(c);
  }
  return { frames, bitmaps };
}

function makePeaks(): PeaksData {
  const rate = 48000;
  const b = createPeaksBuilder(rate, 1);
  const seconds = 1000 / 24;
  const samples = new Float32Array(Math.round(seconds * rate));
  // A tone whose loudness rises over the first half and falls over the second.
  for (let i = 0; i < samples.length; i++) {
    const t = i / samples.length;
    samples[i] = Math.sin(i / 9) * (t < 0.5 ? t * 2 : (1 - t) * 2);
  }
  b.push(samples);
  return b.finish();
}

let strip: StripPictures | null = null;
let peaks: PeaksData | null = null;
let canvas: HTMLCanvasElement | null = null;

export function draw(spec: SceneSpec): { width: number; height: number } {
  strip ??= makeStrip();
  peaks ??= makePeaks();
  const doc = parseTimeline(spec.timeline);
  for (const [id, keys] of Object.entries(spec.gain ?? {})) doc.clipById(id)!.keyframes = { gainDb: keys };
  for (const m of spec.markers ?? []) doc.markers.push({ label: "", ...m });
  const prefs = { ...defaultTimelinePrefs(), ...spec.prefs };
  const scene: TimelineScene = {
    doc,
    viewport: { zoom: spec.zoom ?? 2, scrollFrame: spec.scrollFrame ?? 0, width: spec.width },
    heights: prefs.trackHeights,
    prefs,
    colors: timelineColors(spec.accent ?? "#FB702C"),
    pool: testPool(),
    selection: spec.selection ?? { clipIds: [], editPoints: [] },
    marks: spec.marks ?? { inFrame: null, outFrame: null },
    editingMarkerId: spec.editingMarkerId ?? null,
    targets: spec.targets ?? { video: null, audio: null },
    strip: (id) => (spec.offline?.includes(id) ? null : strip),
    peaks: (id) => (spec.offline?.includes(id) ? null : peaks),
    labelColor: (id) => spec.labels?.[id] ?? null,
    marquee: spec.marquee ?? null,
    activeTrim: spec.activeTrim ?? null,
    snappedFrame: spec.snappedFrame ?? null,
    hoverX: spec.hoverX ?? null,
    gestureActive: false,
  };
  const H = timelineHeight(doc, prefs.trackHeights);
  canvas?.remove();
  canvas = document.createElement("canvas");
  canvas.width = spec.width;
  canvas.height = H;
  document.body.append(canvas);
  // Both layers into one picture, in the order the window stacks them.
  const ctx = canvas.getContext("2d")!;
  drawTimeline(ctx, scene, H);
  drawPlayhead(ctx, frameToX(spec.playhead ?? 0, scene.viewport), H, scene.colors.playhead);
  return { width: spec.width, height: H };
}

export function pixel(x: number, y: number): number[] {
  return [...canvas!.getContext("2d")!.getImageData(x, y, 1, 1).data];
}

/** Pixels of a box within `tolerance` of an RGB colour in every channel. */
export function countNear(rgb: number[], x: number, y: number, w: number, h: number, tolerance = 40): number {
  const data = canvas!.getContext("2d")!.getImageData(x, y, w, h).data;
  let n = 0;
  for (let i = 0; i < data.length; i += 4) {
    if (
      Math.abs(data[i] - rgb[0]) <= tolerance &&
      Math.abs(data[i + 1] - rgb[1]) <= tolerance &&
      Math.abs(data[i + 2] - rgb[2]) <= tolerance
    )
      n++;
  }
  return n;
}

export function png(): string {
  return canvas!.toDataURL("image/png");
}
