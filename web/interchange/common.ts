// Small helpers the writers share.
import type { FadeShape, PoolMedia, Rational, SequenceDoc, TransitionRecord } from "../model";
import type { ExportMediaMeta } from "./types";
import type { ExportWarnings } from "./warnings";

/** Rounded to `places` decimals (halves up), in plain decimal form without trailing zeros. */
export function decimalText(value: number, places: number): string {
  const f = 10 ** places;
  const r = Math.round(value * f) / f;
  if (r === 0 || !Number.isFinite(r)) return "0";
  let s = r.toFixed(places);
  if (s.includes(".")) s = s.replace(/0+$/, "").replace(/\.$/, "");
  return s === "-0" ? "0" : s;
}

export function sameRate(a: Rational, b: Rational): boolean {
  return a.num * b.den === b.num * a.den;
}

/** A span of sequence frames in the frames of media at `media` rate, to the nearest frame. */
export function sequenceToMediaFrames(frames: number, media: Rational, seq: Rational): number {
  if (sameRate(media, seq)) return frames;
  return Math.round((frames * media.num * seq.den) / (media.den * seq.num));
}

export function poolMediaOf(id: string, meta: ExportMediaMeta): PoolMedia {
  return { id, info: meta.info, ptsTable: meta.ptsTable };
}

export function warnDeliverables(doc: SequenceDoc, w: ExportWarnings): void {
  const n = doc.deliverables.length;
  if (n === 0) return;
  w.add(
    "DELIVERABLES_DROPPED",
    `${n} deliverable format${n === 1 ? "" : "s"} (and their per-clip framing) are not written — export a .lwkx bundle to keep them`,
  );
}

/**
 * One warning per fade shape of the audio crossfades written that a format
 * writes as another (a video dissolve has no fade curve). `message` gets
 * the count and the shape; the subject names the shape.
 */
export function warnFadeShapes(
  written: readonly TransitionRecord[],
  carried: readonly FadeShape[],
  w: ExportWarnings,
  message: (n: number, shape: FadeShape) => string,
): void {
  const counts = new Map<FadeShape, number>();
  for (const t of written) {
    if (t.kind !== "audio-crossfade" || carried.includes(t.fadeShape)) continue;
    counts.set(t.fadeShape, (counts.get(t.fadeShape) ?? 0) + 1);
  }
  for (const shape of ["linear", "equal-power", "exponential"] as const) {
    const n = counts.get(shape);
    if (n) w.add("TRANSITIONS_APPROXIMATED", message(n, shape), `fadeShape ${shape}`);
  }
}

/** #RRGGBB (the "#" optional, surrounding spaces ignored) as 8-bit components, or null. */
export function parseHexColor(text: string | null | undefined): [number, number, number] | null {
  const m = /^#?([0-9A-Fa-f]{6})$/.exec((text ?? "").trim());
  if (!m) return null;
  const v = parseInt(m[1], 16);
  return [(v >> 16) & 255, (v >> 8) & 255, v & 255];
}

/** clipsAroundEditPoint for many cuts at once: the first clip in list order
 * starting and ending at each frame of each track. A track's table is made
 * when it is first asked about: its clips' starts and ends in order, searched
 * by halving (a Map of every frame cost the webview's engine ~0.4 µs an entry). */
export function cutLookup(doc: SequenceDoc) {
  type C = SequenceDoc["clips"][number];
  const tables = new Map<string, { starts: FrameIndex<C>; ends: FrameIndex<C> }>();
  const tableOf = (trackId: string) => {
    let t = tables.get(trackId);
    if (t !== undefined) return t;
    const list = doc.clips.filter((c) => c.trackId === trackId);
    t = { starts: frameIndex(list, (c) => c.recStart), ends: frameIndex(list, (c) => c.recStart + c.recDur) };
    tables.set(trackId, t);
    return t;
  };
  return (trackId: string, frame: number) => {
    const t = tableOf(trackId);
    return { incoming: t.starts(frame), outgoing: t.ends(frame) };
  };
}

type FrameIndex<T> = (frame: number) => T | null;

/** The first item of `list` (in its order) whose frame is `frame`, or null. */
function frameIndex<T>(list: readonly T[], frameOf: (item: T) => number): FrameIndex<T> {
  // A frame that is not a number matches no frame asked about, and would upset the order.
  let items = list.some((item) => Number.isNaN(frameOf(item))) ? list.filter((item) => !Number.isNaN(frameOf(item))) : list;
  const n = items.length;
  const frames = new Float64Array(n);
  let inOrder = true;
  for (let i = 0; i < n; i++) {
    frames[i] = frameOf(items[i]);
    if (i > 0 && frames[i] < frames[i - 1]) inOrder = false;
  }
  if (!inOrder) {
    const kept = items;
    // A stable sort keeps list order among equal frames.
    const byFrame = Array.from({ length: n }, (_, i) => i).sort((a, b) => frames[a] - frames[b]);
    items = byFrame.map((i) => kept[i]);
    for (let i = 0; i < n; i++) frames[i] = frameOf(items[i]);
  }
  return (frame) => {
    let lo = 0;
    let hi = n;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (frames[mid] < frame) lo = mid + 1;
      else hi = mid;
    }
    return lo < n && frames[lo] === frame ? items[lo] : null;
  };
}

/**
 * The text as one string rather than the pieces it was built from: reading a
 * character joins them in place. A text written many times is kept so, to be
 * one piece each time it is added to another rather than all of its own.
 */
export function flatText(text: string): string {
  if (text.charCodeAt(0) === -1) throw new Error("unreachable");
  return text;
}

/**
 * How a writer's chunks are kept. "flat": a full chunk is copied into one
 * string, so its many small pieces die young; best where most pieces are made
 * for the line they stand in (an EDL's numbers). "pieces": a chunk stays the
 * rope it was built as; best where most pieces are texts the writer keeps and
 * reuses (the XML and OTIO writers' per-media lines), which a copy would
 * duplicate, and which the collector would then move twice more on their way
 * out of the young generation.
 */
export type ChunkMode = "flat" | "pieces";

/**
 * Text gathered in chunks of about 16 KB, then joined as a balanced rope, as
 * JSON.stringify's own result is: the single copy into one flat string happens
 * where the text is used.
 */
export class TextChunks {
  private chunks: string[] = [];
  private cur = "";
  constructor(private readonly mode: ChunkMode = "flat") {}
  push(text: string): void {
    this.cur += text;
    if (this.cur.length > 16384) this.flush();
  }
  private flush(): void {
    this.chunks.push(this.mode === "flat" ? flatText(this.cur) : this.cur);
    this.cur = "";
  }
  /** A line and its LF. */
  line(text: string): void {
    this.push(text + "\n");
  }
  text(): string {
    if (this.cur) this.flush();
    let level = this.chunks;
    while (level.length > 1) {
      const next: string[] = [];
      for (let i = 0; i < level.length; i += 2) next.push(i + 1 < level.length ? level[i] + level[i + 1] : level[i]);
      level = next;
    }
    this.chunks = level;
    return level[0] ?? "";
  }
}
