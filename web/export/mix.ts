// The whole sequence's sound as one buffer: every audible span read from its
// decoded media, reversed, retimed, converted, gained and added in place.
import { dbToGain, type MediaPool, type SequenceDoc } from "../model";
import { audioSpans, spanFadeGain, spanGainDb } from "../playback/layers";
import { conformPcm, mixInto, pcmFrames, reversePcm, silentPcm, slicePcm, stretchPcm, type PcmBuffer } from "../playback/pcm";
import type { PcmCache } from "../store/services";
import { throwIfCancelled } from "./runExport";
import type { RenderProgress } from "./types";

export interface MixContext {
  doc: SequenceDoc;
  pool: MediaPool;
  pcm: Pick<PcmCache, "load">;
  signal: AbortSignal;
  onProgress: (progress: RenderProgress) => void;
}

export async function mixTimelineAudio(ctx: MixContext, rate: number, channels: number, length: number): Promise<PcmBuffer | null> {
  const { doc, pool } = ctx;
  const seqRate = doc.settings.frameRate;
  const fps = seqRate.num / seqRate.den;
  const spans = audioSpans(doc, pool, 0, length);
  if (spans.length === 0) return null;
  const mix = silentPcm(rate, channels, Math.round((length / fps) * rate));
  for (const span of spans) {
    throwIfCancelled(ctx.signal);
    ctx.onProgress({ phase: "audio", frame: 0, totalFrames: length });
    const source = await ctx.pcm.load(span.mediaId);
    if (!source) continue;
    const mediaRate = pool.require(span.mediaId).info.frameRate;
    const g = mediaRate.num / mediaRate.den;
    const s = span.speed ? Math.abs(span.speed.num) / span.speed.den : 1;
    const reverse = span.speed !== null && span.speed.num < 0;
    const sr = source.sampleRate;
    const b = Math.round(((span.recDur * s) / fps) * sr);
    const start = reverse ? Math.max(0, Math.round(((span.srcIn + 1) / g) * sr) - b) : Math.round((span.srcIn / g) * sr);
    let piece = slicePcm(source, start, start + b);
    if (reverse) piece = reversePcm(piece);
    if (span.speed) piece = stretchPcm(piece, Math.round((span.recDur / fps) * sr));
    piece = conformPcm(piece, rate, channels);
    const level = dbToGain(span.gainDb);
    const fades = span.fadeInFrames > 0 || span.fadeOutFrames > 0;
    const keyed = span.gainKeyframes !== null;
    const perFrame = rate / fps;
    const gain =
      keyed || fades
        ? (k: number) => {
            const t = k / perFrame;
            return (keyed ? dbToGain(spanGainDb(span, t)) : level) * (fades ? spanFadeGain(span, t) : 1);
          }
        : level;
    if (pcmFrames(piece) > 0) mixInto(mix, piece, (span.recStart / fps) * rate, gain);
  }
  return mix;
}
