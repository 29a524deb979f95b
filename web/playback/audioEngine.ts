// Plays a sequence's sound from decoded PCM through the webview's audio graph,
// gives the monitor its clock, and plays short scrub snippets.
import { dbToGain } from "../model/grade";
import type { MediaPool } from "../model/mediaPool";
import { framesToSeconds } from "../model/rational";
import type { SequenceDoc } from "../model/sequence";
import { audioSpans, spanFadeGain, spanGainDb, type AudioSpan } from "./layers";
import { pcmFrames, resamplePcm, reversePcm, slicePcm, type PcmBuffer } from "./pcm";

export const START_LEAD_SEC = 0.03;
export const SCRUB_INTERVAL_SEC = 0.04;
export const SCRUB_SNIPPET_SEC = 0.08;
const SCRUB_LEAD_SEC = 0.005;
const CURVE_POINTS_PER_SEC = 200;
const CURVE_MAX_POINTS = 48_000;
// The lowest rate an audio buffer takes; slower PCM (a long file kept small) is raised to it.
const MIN_BUFFER_RATE = 8000;

export interface PcmStore {
  peek(mediaId: string): PcmBuffer | null;
  load(mediaId: string): Promise<PcmBuffer | null>;
}

interface Voice {
  source: AudioBufferSourceNode;
  gain: GainNode;
}

/** Gain curve points of a span from offset K on: n points, one every 5 ms. */
export function spanCurve(span: AudioSpan, fromOffset: number, fps: number, level: number): Float32Array {
  const left = span.recDur - fromOffset;
  const seconds = left / fps;
  const n = Math.max(2, Math.min(CURVE_MAX_POINTS, Math.ceil(seconds * CURVE_POINTS_PER_SEC)));
  const curve = new Float32Array(n);
  for (let i = 0; i < n; i++) {
    const h = fromOffset + (i / (n - 1)) * left;
    const base = span.gainKeyframes ? dbToGain(spanGainDb(span, h)) : level;
    curve[i] = base * spanFadeGain(span, h);
  }
  return curve;
}

/** Source samples a span plays from a sequence frame: [first, last). */
export function spanSampleRange(span: AudioSpan, mediaFps: number, fps: number, rate: number): { first: number; last: number; reversed: boolean; speed: number } {
  const speed = span.speed ? Math.abs(span.speed.num) / span.speed.den : 1;
  const reversed = span.speed ? span.speed.num < 0 : false;
  const p = Math.round(((span.recDur * speed) / fps) * rate);
  if (reversed) {
    const y = Math.round(((span.srcIn + 1) / mediaFps) * rate);
    return { first: Math.max(0, y - p), last: y, reversed, speed };
  }
  const first = Math.round((span.srcIn / mediaFps) * rate);
  return { first, last: first + p, reversed, speed };
}

export class AudioEngine {
  private ctx: AudioContext | null = null;
  private master: GainNode | null = null;
  private sources: Voice[] = [];
  private scrubSources: Voice[] = [];
  private startCtxTime = 0;
  private startFrame = 0;
  private lastScrubAt = -Infinity;

  constructor(
    private readonly store: PcmStore,
    private readonly createContext: () => AudioContext = () => new AudioContext({ sampleRate: 48000 }),
  ) {}

  start(doc: SequenceDoc, pool: MediaPool, frame: number): () => number {
    this.stop();
    const ctx = this.ensureCtx();
    const rate = doc.settings.frameRate;
    const fps = rate.num / rate.den;
    const t0 = ctx.currentTime + START_LEAD_SEC;
    this.startCtxTime = t0;
    this.startFrame = frame;
    for (const span of audioSpans(doc, pool, frame, doc.durationFrames())) {
      const pcm = this.store.peek(span.mediaId);
      if (!pcm) {
        void this.store.load(span.mediaId);
        continue;
      }
      const media = pool.get(span.mediaId);
      if (!media) continue;
      const mediaFps = media.info.frameRate.num / media.info.frameRate.den;
      const range = spanSampleRange(span, mediaFps, fps, pcm.sampleRate);
      let slice = slicePcm(pcm, range.first, Math.min(pcmFrames(pcm), Math.max(range.first, range.last)));
      if (pcmFrames(slice) === 0) continue;
      if (range.reversed) slice = reversePcm(slice);
      const voice = this.voiceOf(ctx, slice, range.speed);
      const level = dbToGain(span.gainDb);
      const c = framesToSeconds(span.recStart - frame, rate);
      const at = t0 + Math.max(0, c);
      if (span.gainKeyframes || span.fadeInFrames > 0 || span.fadeOutFrames > 0) {
        const k = Math.max(0, frame - span.recStart);
        const seconds = (span.recDur - k) / fps;
        voice.gain.gain.setValueCurveAtTime(spanCurve(span, k, fps, level), at, Math.max(0.001, seconds));
      } else {
        voice.gain.gain.setValueAtTime(level, at);
      }
      voice.source.start(at, Math.max(0, -c) * range.speed);
      this.sources.push(voice);
    }
    return () => this.startFrame + Math.max(0, ctx.currentTime - this.startCtxTime) * fps;
  }

  scrub(doc: SequenceDoc, pool: MediaPool, frame: number): void {
    const ctx = this.ensureCtx();
    if (ctx.currentTime - this.lastScrubAt < SCRUB_INTERVAL_SEC) return;
    this.lastScrubAt = ctx.currentTime;
    this.stopScrub();
    const fps = doc.settings.frameRate.num / doc.settings.frameRate.den;
    const w = Math.max(1, Math.round(SCRUB_SNIPPET_SEC * fps));
    const begin = ctx.currentTime + SCRUB_LEAD_SEC;
    for (const span of audioSpans(doc, pool, frame, frame + w)) {
      const pcm = this.store.peek(span.mediaId);
      if (!pcm) {
        void this.store.load(span.mediaId);
        continue;
      }
      const media = pool.get(span.mediaId);
      if (!media) continue;
      const mediaFps = media.info.frameRate.num / media.info.frameRate.den;
      const m = Math.max(0, frame - span.recStart);
      const first = Math.round(((span.srcIn + (m * mediaFps) / fps) / mediaFps) * pcm.sampleRate);
      const slice = slicePcm(pcm, first, first + Math.round(SCRUB_SNIPPET_SEC * pcm.sampleRate));
      const frames = pcmFrames(slice);
      if (frames === 0) continue;
      const voice = this.voiceOf(ctx, slice, 1);
      const level = dbToGain(spanGainDb(span, m)) * spanFadeGain(span, m);
      const duration = frames / slice.sampleRate;
      const ramp = Math.min(0.005, duration / 2);
      const g = voice.gain.gain;
      g.setValueAtTime(0, begin);
      g.linearRampToValueAtTime(level, begin + ramp);
      g.setValueAtTime(level, begin + duration - ramp);
      g.linearRampToValueAtTime(0, begin + duration);
      voice.source.start(begin);
      voice.source.stop(begin + duration);
      this.scrubSources.push(voice);
    }
  }

  stopScrub(): void {
    AudioEngine.silence(this.scrubSources);
    this.scrubSources = [];
  }

  stop(): void {
    AudioEngine.silence(this.sources);
    this.sources = [];
    this.stopScrub();
  }

  dispose(): void {
    this.stop();
    const ctx = this.ctx;
    this.ctx = null;
    this.master = null;
    void ctx?.close().catch(() => undefined);
  }

  private ensureCtx(): AudioContext {
    if (!this.ctx) {
      this.ctx = this.createContext();
      this.master = this.ctx.createGain();
      this.master.gain.value = 1;
      this.master.connect(this.ctx.destination);
    }
    void this.ctx.resume().catch(() => undefined);
    return this.ctx;
  }

  private voiceOf(ctx: AudioContext, pcm: PcmBuffer, speed: number): Voice {
    const b = pcm.sampleRate < MIN_BUFFER_RATE ? resamplePcm(pcm, MIN_BUFFER_RATE) : pcm;
    const frames = pcmFrames(b);
    const c = b.numberOfChannels;
    const buffer = ctx.createBuffer(c, frames, b.sampleRate);
    const plane = new Float32Array(frames);
    for (let ch = 0; ch < c; ch++) {
      for (let i = 0; i < frames; i++) plane[i] = b.data[i * c + ch];
      buffer.copyToChannel(plane, ch);
    }
    const source = ctx.createBufferSource();
    source.buffer = buffer;
    if (speed !== 1) source.playbackRate.value = speed;
    const gain = ctx.createGain();
    source.connect(gain);
    gain.connect(this.master!);
    return { source, gain };
  }

  private static silence(voices: Voice[]): void {
    for (const v of voices) {
      try {
        v.source.stop();
      } catch {
        /* never started or already stopped; still disconnected below */
      }
      v.source.disconnect();
      v.gain.disconnect();
    }
  }
}
