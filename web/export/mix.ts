// The whole sequence's sound as one buffer: every audible span read from its
// decoded media, reversed, retimed, converted, gained and added in place.
// A span is read a window at a time, so a long one never needs its whole
// stretch of the file decoded at once; each window gives exactly the samples
// the span read whole would give there.
import { dbToGain, type MediaPool, type SequenceDoc } from "../model";
import { audioSpans, spanFadeGain, spanGainDb } from "../playback/layers";
import { mixInto, remixChannels, silentPcm, type PcmBuffer } from "../playback/pcm";
import type { PcmCache } from "../playback/ports";
import { throwIfCancelled } from "./runExport";
import type { RenderProgress } from "./types";

/** Output frames mixed per window of a span. */
export const MIX_WINDOW_FRAMES = 1 << 18;

export interface MixContext {
  doc: SequenceDoc;
  pool: MediaPool;
  pcm: Pick<PcmCache, "load" | "read">;
  signal: AbortSignal;
  onProgress: (progress: RenderProgress) => void;
}

export async function mixTimelineAudio(
  ctx: MixContext,
  rate: number,
  channels: number,
  length: number,
  windowFrames = MIX_WINDOW_FRAMES,
): Promise<PcmBuffer | null> {
  const { doc, pool } = ctx;
  const seqRate = doc.settings.frameRate;
  const fps = seqRate.num / seqRate.den;
  const spans = audioSpans(doc, pool, 0, length);
  if (spans.length === 0) return null;
  const mix = silentPcm(rate, channels, Math.round((length / fps) * rate));
  for (const span of spans) {
    throwIfCancelled(ctx.signal);
    ctx.onProgress({ phase: "audio", frame: 0, totalFrames: length });
    const info = await ctx.pcm.load(span.mediaId);
    if (!info) continue;
    const mediaRate = pool.require(span.mediaId).info.frameRate;
    const g = mediaRate.num / mediaRate.den;
    const s = span.speed ? Math.abs(span.speed.num) / span.speed.den : 1;
    const reverse = span.speed !== null && span.speed.num < 0;
    const sr = info.sampleRate;
    const b = Math.round(((span.recDur * s) / fps) * sr);
    const start = reverse ? Math.max(0, Math.round(((span.srcIn + 1) / g) * sr) - b) : Math.round((span.srcIn / g) * sr);
    const reader = new SpanReader(info.frames, start, b, reverse, span.speed ? Math.round((span.recDur / fps) * sr) : null, sr, rate);
    const level = dbToGain(span.gainDb);
    const fades = span.fadeInFrames > 0 || span.fadeOutFrames > 0;
    const keyed = span.gainKeyframes !== null;
    const perFrame = rate / fps;
    const gainAt = (k: number) => {
      const t = k / perFrame;
      return (keyed ? dbToGain(spanGainDb(span, t)) : level) * (fades ? spanFadeGain(span, t) : 1);
    };
    const at = Math.round((span.recStart / fps) * rate);
    for (let k0 = 0; k0 < reader.frames; k0 += windowFrames) {
      throwIfCancelled(ctx.signal);
      const k1 = Math.min(reader.frames, k0 + windowFrames);
      const need = reader.sourceRange(k0, k1);
      const source = await ctx.pcm.read(span.mediaId, need.from, need.to);
      if (!source) break;
      const piece = remixChannels(reader.render(source, need.from, k0, k1), channels);
      mixInto(mix, piece, at + k0, keyed || fades ? (k: number) => gainAt(k0 + k) : level);
    }
  }
  return mix;
}

/**
 * A span's samples as the mix takes them: `slicePcm` of b frames from
 * `start`, reversed, stretched to `stretchTo` frames (when the span has a
 * speed) and resampled to the mix's rate, computed for any window of the
 * result from only the source frames that window reads.
 */
export class SpanReader {
  /** Frames of the slice (cut at the end of the data). */
  private readonly sliced: number;
  private readonly sliceFrom: number;
  /** Frames after the stretch. */
  private readonly stretched: number;
  private readonly step: number;
  private readonly interpolates: boolean;
  /** Frames of the result. */
  readonly frames: number;

  constructor(
    totalFrames: number,
    start: number,
    b: number,
    private readonly reverse: boolean,
    stretchTo: number | null,
    private readonly sourceRate: number,
    private readonly rate: number,
  ) {
    this.sliceFrom = Math.min(totalFrames, Math.max(0, Math.round(start)));
    this.sliced = Math.min(totalFrames, Math.max(this.sliceFrom, Math.round(start + b))) - this.sliceFrom;
    const n = stretchTo === null ? this.sliced : Math.max(0, Math.round(stretchTo));
    this.interpolates = stretchTo !== null && !(n === this.sliced || this.sliced === 0 || n === 0);
    this.stretched = this.interpolates ? n : Math.min(n, this.sliced);
    this.step = n === 1 ? 0 : (this.sliced - 1) / (n - 1);
    this.frames = rate === sourceRate ? this.stretched : Math.round((this.stretched * rate) / sourceRate);
  }

  /** Source frames [from, to) that result frames [k0, k1) read. */
  sourceRange(k0: number, k1: number): { from: number; to: number } {
    const [c0, c1] = this.resampleInputs(k0, k1);
    const [b0, b1] = this.stretchInputs(c0, c1);
    const a0 = this.reverse ? this.sliced - 1 - b1 : b0;
    const a1 = this.reverse ? this.sliced - 1 - b0 : b1;
    return { from: this.sliceFrom + a0, to: this.sliceFrom + a1 + 1 };
  }

  /** Result frames [k0, k1) from the source frames that start at `sourceFrom`. */
  render(source: PcmBuffer, sourceFrom: number, k0: number, k1: number): PcmBuffer {
    const c = source.numberOfChannels;
    const [c0, c1] = this.resampleInputs(k0, k1);
    // Stretched frames c0..c1, each channel, rounded to 32-bit floats as a whole-span stretch stores them.
    const stretched = new Float32Array((c1 - c0 + 1) * c);
    const sliceAt = (i: number, ch: number) => {
      const a = this.reverse ? this.sliced - 1 - i : i;
      return source.data[(this.sliceFrom + a - sourceFrom) * c + ch];
    };
    for (let q = c0; q <= c1; q++) {
      for (let ch = 0; ch < c; ch++) {
        let v: number;
        if (this.interpolates) {
          const pos = q * this.step;
          const i0 = Math.min(this.sliced - 1, Math.floor(pos));
          const i1 = Math.min(this.sliced - 1, i0 + 1);
          const a = sliceAt(i0, ch);
          v = a + (sliceAt(i1, ch) - a) * (pos - i0);
        } else {
          v = sliceAt(q, ch);
        }
        stretched[(q - c0) * c + ch] = v;
      }
    }
    const out = new Float32Array((k1 - k0) * c);
    if (this.rate === this.sourceRate) {
      out.set(stretched.subarray(0, out.length));
    } else {
      const ratio = this.sourceRate / this.rate;
      const last = Math.max(0, this.stretched - 1);
      for (let o = k0; o < k1; o++) {
        const pos = o * ratio;
        const i0 = Math.min(last, Math.floor(pos));
        const i1 = Math.min(last, i0 + 1);
        const t = pos - Math.floor(pos);
        for (let ch = 0; ch < c; ch++) {
          const a = stretched[(i0 - c0) * c + ch];
          out[(o - k0) * c + ch] = a + (stretched[(i1 - c0) * c + ch] - a) * t;
        }
      }
    }
    return { sampleRate: this.rate, numberOfChannels: c, data: out };
  }

  /** Stretched frames [c0, c1] (inclusive) that resampled frames [k0, k1) read. */
  private resampleInputs(k0: number, k1: number): [number, number] {
    if (this.rate === this.sourceRate) return [k0, k1 - 1];
    const ratio = this.sourceRate / this.rate;
    const last = Math.max(0, this.stretched - 1);
    const first = Math.min(last, Math.floor(k0 * ratio));
    return [first, Math.min(last, Math.min(last, Math.floor((k1 - 1) * ratio)) + 1)];
  }

  /** Slice frames [b0, b1] (inclusive) that stretched frames [c0, c1] read. */
  private stretchInputs(c0: number, c1: number): [number, number] {
    if (!this.interpolates) return [c0, c1];
    const top = this.sliced - 1;
    const b0 = Math.min(top, Math.floor(c0 * this.step));
    return [b0, Math.min(top, Math.min(top, Math.floor(c1 * this.step)) + 1)];
  }
}
