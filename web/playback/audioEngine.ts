// Plays a sequence's sound from decoded PCM through the webview's audio graph,
// gives the monitor its clock, and plays short scrub snippets.
import { dbToGain } from "../model/grade";
import type { MediaPool } from "../model/mediaPool";
import { framesToSeconds, type Rational } from "../model/rational";
import type { SequenceDoc } from "../model/sequence";
import { audioSpans, spanFadeGain, spanGainDb, type AudioSpan } from "./layers";
import { pcmFrames, resamplePcm, reversePcm, type PcmBuffer } from "./pcm";
import type { PcmTrackInfo } from "./pcmCache";

export const START_LEAD_SEC = 0.03;
export const SCRUB_INTERVAL_SEC = 0.04;
export const SCRUB_SNIPPET_SEC = 0.08;
const SCRUB_LEAD_SEC = 0.005;
const CURVE_POINTS_PER_SEC = 200;
const CURVE_MAX_POINTS = 48_000;
// The lowest rate an audio buffer takes; a slower track is raised to it.
const MIN_BUFFER_RATE = 8000;
/** Sound scheduled ahead of the output. */
export const LOOKAHEAD_SEC = 3;
/** Sound decoded ahead of what is scheduled (about one piece), so a long sequence never decodes everything at its start. */
export const READ_AHEAD_SEC = 6;
/** How often a playback tops up what it has scheduled. */
export const FEED_INTERVAL_MS = 250;
/** Sound that arrives after its time starts this long after it arrived, at the place it should have reached. */
const LATE_LEAD_SEC = 0.01;

export interface PcmStore {
  info(mediaId: string): PcmTrackInfo | null;
  load(mediaId: string): Promise<PcmTrackInfo | null>;
  peek(mediaId: string, from: number, to: number): PcmBuffer | null;
  read(mediaId: string, from: number, to: number): Promise<PcmBuffer | null>;
  prefetch(mediaId: string, from: number, to: number): void;
}

export type Every = (fn: () => void, ms: number) => () => void;
const defaultEvery: Every = (fn, ms) => {
  const id = setInterval(fn, ms);
  return () => clearInterval(id);
};

interface Voice {
  source: AudioBufferSourceNode;
  gain: GainNode;
}

/**
 * One span's sound during a playback. Output sample j is source sample
 * first + j (last − 1 − j reversed) and sounds at at + (j − offset) / (rate × speed).
 */
interface Stream {
  mediaId: string;
  info: PcmTrackInfo;
  first: number;
  last: number;
  reversed: boolean;
  speed: number;
  /** The output sample heard at `at`. */
  offset: number;
  at: number;
  /** Next output sample to schedule. */
  next: number;
  waiting: boolean;
  gain: GainNode;
}

interface Window {
  /** Output samples [from, to). */
  from: number;
  to: number;
  /** Source frames [srcFrom, srcTo). */
  srcFrom: number;
  srcTo: number;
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
export function spanSampleRange(
  span: AudioSpan,
  mediaFps: number,
  fps: number,
  rate: number,
): { first: number; last: number; reversed: boolean; speed: number } {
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
  private streams: Stream[] = [];
  private stopFeeding: (() => void) | null = null;
  /** Bumped by every start and stop, so decodes that finish later know whether their playback still runs. */
  private playback = 0;
  private scrubRun = 0;
  private startCtxTime = 0;
  private startFrame = 0;
  private lastScrubAt = -Infinity;

  constructor(
    private readonly store: PcmStore,
    private readonly createContext: () => AudioContext = () => new AudioContext({ sampleRate: 48000 }),
    private readonly every: Every = defaultEvery,
  ) {}

  start(doc: SequenceDoc, pool: MediaPool, frame: number): () => number {
    this.stop();
    const ctx = this.ensureCtx();
    const rate = doc.settings.frameRate;
    const fps = rate.num / rate.den;
    const t0 = ctx.currentTime + START_LEAD_SEC;
    this.startCtxTime = t0;
    this.startFrame = frame;
    const run = this.playback;
    for (const span of audioSpans(doc, pool, frame, doc.durationFrames())) {
      const media = pool.get(span.mediaId);
      if (!media) continue;
      const mediaFps = media.info.frameRate.num / media.info.frameRate.den;
      const open = (info: PcmTrackInfo) => {
        const stream = this.openStream(ctx, span, info, mediaFps, rate, frame, t0);
        if (stream) this.feed(stream);
      };
      const info = this.store.info(span.mediaId);
      if (info) open(info);
      else {
        // Sounds from where playback has reached once the track is open.
        void this.store.load(span.mediaId).then((opened) => {
          if (opened && run === this.playback) open(opened);
        });
      }
    }
    this.stopFeeding = this.every(() => {
      for (const stream of this.streams) this.feed(stream);
    }, FEED_INTERVAL_MS);
    return () => this.startFrame + Math.max(0, ctx.currentTime - this.startCtxTime) * fps;
  }

  /**
   * Decodes, without sounding, what a playback from this frame reads in its
   * first READ_AHEAD_SEC (its lookahead and what it reads ahead of it), so
   * that the first play from a parked playhead decodes no sound while its
   * pictures need the processor, as a play over sound already heard does not.
   */
  prepare(doc: SequenceDoc, pool: MediaPool, frame: number): void {
    const rate = doc.settings.frameRate;
    const fps = rate.num / rate.den;
    const horizon = frame + Math.ceil((LOOKAHEAD_SEC + 2 * READ_AHEAD_SEC) * fps);
    for (const span of audioSpans(doc, pool, frame, horizon)) {
      const media = pool.get(span.mediaId);
      if (!media) continue;
      const mediaFps = media.info.frameRate.num / media.info.frameRate.den;
      const ask = (info: PcmTrackInfo) => {
        const range = spanSampleRange(span, mediaFps, fps, info.sampleRate);
        const perFrame = (range.speed * info.sampleRate) / fps;
        const from = Math.max(0, frame - span.recStart) * perFrame;
        const to = (Math.min(span.recStart + span.recDur, horizon) - span.recStart) * perFrame;
        if (to <= from) return;
        const [a, b] = range.reversed ? [range.last - to, range.last - from] : [range.first + from, range.first + to];
        this.store.prefetch(span.mediaId, Math.max(range.first, Math.floor(a)), Math.min(range.last, Math.ceil(b)));
      };
      const info = this.store.info(span.mediaId);
      if (info) ask(info);
      else void this.store.load(span.mediaId).then((opened) => opened && ask(opened));
    }
  }

  scrub(doc: SequenceDoc, pool: MediaPool, frame: number): void {
    const ctx = this.ensureCtx();
    if (ctx.currentTime - this.lastScrubAt < SCRUB_INTERVAL_SEC) return;
    this.lastScrubAt = ctx.currentTime;
    this.stopScrub();
    const run = this.scrubRun;
    const fps = doc.settings.frameRate.num / doc.settings.frameRate.den;
    const w = Math.max(1, Math.round(SCRUB_SNIPPET_SEC * fps));
    const begin = ctx.currentTime + SCRUB_LEAD_SEC;
    for (const span of audioSpans(doc, pool, frame, frame + w)) {
      const info = this.store.info(span.mediaId);
      if (!info) {
        void this.store.load(span.mediaId);
        continue;
      }
      const media = pool.get(span.mediaId);
      if (!media) continue;
      const mediaFps = media.info.frameRate.num / media.info.frameRate.den;
      const m = Math.max(0, frame - span.recStart);
      const first = Math.round(((span.srcIn + (m * mediaFps) / fps) / mediaFps) * info.sampleRate);
      const to = first + Math.round(SCRUB_SNIPPET_SEC * info.sampleRate);
      const cached = this.store.peek(span.mediaId, first, to);
      if (cached) this.playSnippet(ctx, span, m, cached, begin);
      else {
        // Only the newest scrub position sounds once its piece is decoded.
        void this.store.read(span.mediaId, first, to).then((pcm) => {
          if (pcm && run === this.scrubRun) this.playSnippet(ctx, span, m, pcm, ctx.currentTime + SCRUB_LEAD_SEC);
        });
      }
    }
  }

  private playSnippet(ctx: AudioContext, span: AudioSpan, m: number, slice: PcmBuffer, begin: number): void {
    const frames = pcmFrames(slice);
    if (frames === 0) return;
    const voice = this.voiceOf(ctx, slice, 1, null);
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

  /** A span's stream with its gain set from where it is first heard; null when it has nothing to play. */
  private openStream(
    ctx: AudioContext,
    span: AudioSpan,
    info: PcmTrackInfo,
    mediaFps: number,
    seqRate: Rational,
    frame: number,
    t0: number,
  ): Stream | null {
    const fps = seqRate.num / seqRate.den;
    const range = spanSampleRange(span, mediaFps, fps, info.sampleRate);
    const first = Math.min(info.frames, Math.max(0, range.first));
    const last = Math.min(info.frames, Math.max(first, range.last));
    const c = framesToSeconds(span.recStart - frame, seqRate);
    const offset = Math.max(0, -c) * range.speed * info.sampleRate;
    if (offset >= last - first) return null;
    const at = t0 + Math.max(0, c);
    const gain = ctx.createGain();
    gain.connect(this.master!);
    const level = dbToGain(span.gainDb);
    if (span.gainKeyframes || span.fadeInFrames > 0 || span.fadeOutFrames > 0) {
      const k = Math.max(0, frame - span.recStart);
      const seconds = (span.recDur - k) / fps;
      gain.gain.setValueCurveAtTime(spanCurve(span, k, fps, level), at, Math.max(0.001, seconds));
    } else {
      gain.gain.setValueAtTime(level, at);
    }
    const stream: Stream = {
      mediaId: span.mediaId,
      info,
      first,
      last,
      reversed: range.reversed,
      speed: range.speed,
      offset,
      at,
      next: Math.floor(offset),
      waiting: false,
      gain,
    };
    this.streams.push(stream);
    return stream;
  }

  /** The stretch of output from `from` to the end of the piece it starts in. */
  private static windowAt(s: Stream, from: number): Window {
    const pf = s.info.pieceFrames;
    const length = s.last - s.first;
    if (!s.reversed) {
      const src = s.first + from;
      const srcTo = Math.min(s.last, (Math.floor(src / pf) + 1) * pf);
      return { from, to: Math.min(length, from + (srcTo - src)), srcFrom: src, srcTo };
    }
    const top = s.last - 1 - from;
    const srcFrom = Math.max(s.first, Math.floor(top / pf) * pf);
    return { from, to: from + (top + 1 - srcFrom), srcFrom, srcTo: top + 1 };
  }

  /** Schedules the stream's sound up to the lookahead from cached pieces, decodes what is missing, and reads the next piece ahead. */
  private feed(s: Stream): void {
    const ctx = this.ctx;
    if (!ctx) return;
    const length = s.last - s.first;
    const run = this.playback;
    const due = (from: number) => s.at + (from - s.offset) / (s.info.sampleRate * s.speed);
    while (!s.waiting && s.next < length && due(s.next) < ctx.currentTime + LOOKAHEAD_SEC) {
      const win = AudioEngine.windowAt(s, s.next);
      const cached = this.store.peek(s.mediaId, win.srcFrom, win.srcTo);
      if (cached) {
        this.schedule(ctx, s, win, cached, false);
        continue;
      }
      s.waiting = true;
      void this.store.read(s.mediaId, win.srcFrom, win.srcTo).then((pcm) => {
        if (run !== this.playback) return;
        s.waiting = false;
        if (pcm) this.schedule(ctx, s, win, pcm, true);
        else s.next = win.to;
        this.feed(s);
      });
      return;
    }
    if (s.next < length && due(s.next) < ctx.currentTime + LOOKAHEAD_SEC + READ_AHEAD_SEC) {
      const ahead = AudioEngine.windowAt(s, s.next);
      this.store.prefetch(s.mediaId, ahead.srcFrom, ahead.srcTo);
    }
  }

  private schedule(ctx: AudioContext, s: Stream, win: Window, pcm: PcmBuffer, late: boolean): void {
    const perSec = s.info.sampleRate * s.speed;
    const begins = s.at + (win.from - s.offset) / perSec;
    const ends = s.at + (win.to - s.offset) / perSec;
    s.next = win.to;
    let when = Math.max(begins, s.at);
    if (late) when = Math.max(when, ctx.currentTime + LATE_LEAD_SEC);
    if (when >= ends || pcmFrames(pcm) === 0) return;
    const voice = this.voiceOf(ctx, s.reversed ? reversePcm(pcm) : pcm, s.speed, s.gain);
    voice.source.start(when, (when - begins) * s.speed);
    this.sources.push(voice);
    voice.source.onended = () => {
      const i = this.sources.indexOf(voice);
      if (i >= 0) this.sources.splice(i, 1);
      voice.source.disconnect();
    };
  }

  stopScrub(): void {
    this.scrubRun++;
    AudioEngine.silence(this.scrubSources);
    this.scrubSources = [];
  }

  stop(): void {
    this.playback++;
    this.stopFeeding?.();
    this.stopFeeding = null;
    AudioEngine.silence(this.sources);
    this.sources = [];
    for (const s of this.streams) s.gain.disconnect();
    this.streams = [];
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

  /** A buffer source of the PCM, through `gain` (its own new gain node when null). */
  private voiceOf(ctx: AudioContext, pcm: PcmBuffer, speed: number, gain: GainNode | null): Voice {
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
    let node = gain;
    if (!node) {
      node = ctx.createGain();
      node.connect(this.master!);
    }
    source.connect(node);
    return { source, gain: node };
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
