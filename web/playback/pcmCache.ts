// Decoded sound at each file's own rate, held as fixed pieces of a few
// seconds: the pieces around the playhead (or an export's window) are decoded
// on demand and the least recently used are dropped to keep within a byte
// budget, so a two-hour file plays and exports at full rate in bounded memory.
import type { ByteSource } from "../media/byteSource";
import type { PcmBuffer } from "./pcm";

export const PCM_CACHE_BYTES = 268_435_456;
export const PCM_PIECE_SECONDS = 5;

/** The facts of one media file's audio track. */
export interface PcmTrackInfo {
  sampleRate: number;
  numberOfChannels: number;
  /** Frames of the whole track. */
  frames: number;
  /** Frames of one cached piece: piece k holds frames k × pieceFrames up to the next piece. */
  pieceFrames: number;
}

/** An opened audio track that decodes any stretch of itself. */
export interface PcmTrack {
  sampleRate: number;
  numberOfChannels: number;
  frames: number;
  /** Interleaved frames [from, to), exactly as a decode of the whole track has them. */
  decode(from: number, to: number): Promise<Float32Array>;
}

export interface PcmCacheOptions {
  open: (mediaId: string) => Promise<ByteSource>;
  openTrack: (bytes: ByteSource) => Promise<PcmTrack>;
  maxBytes?: number;
  pieceSeconds?: number;
}

interface Opened {
  track: PcmTrack;
  info: PcmTrackInfo;
}

export class PcmCache {
  private readonly maxBytes: number;
  private readonly pieceSeconds: number;
  private readonly tracks = new Map<string, Opened>();
  private readonly opening = new Map<string, Promise<Opened | null>>();
  /** "mediaId#piece" → interleaved samples, least recently used first. */
  private readonly pieces = new Map<string, Float32Array>();
  private readonly decoding = new Map<string, Promise<Float32Array | null>>();
  private bytes = 0;
  private epoch = 0;

  constructor(private readonly opts: PcmCacheOptions) {
    this.maxBytes = opts.maxBytes ?? PCM_CACHE_BYTES;
    this.pieceSeconds = opts.pieceSeconds ?? PCM_PIECE_SECONDS;
  }

  /** The track's facts once it was opened, else null. */
  info(mediaId: string): PcmTrackInfo | null {
    return this.tracks.get(mediaId)?.info ?? null;
  }

  /** Opens the track (once; a failure answers null and the next call tries again) and decodes its first piece. */
  async load(mediaId: string): Promise<PcmTrackInfo | null> {
    const opened = await this.openTrack(mediaId);
    if (!opened) return null;
    this.prefetch(mediaId, 0, 1);
    return opened.info;
  }

  /** Frames [from, to) when every piece they need is cached (those become most recent), else null. */
  peek(mediaId: string, from: number, to: number): PcmBuffer | null {
    const opened = this.tracks.get(mediaId);
    if (!opened) return null;
    const range = this.clampRange(opened.info, from, to);
    const parts: Float32Array[] = [];
    for (let k = range.firstPiece; k <= range.lastPiece; k++) {
      const piece = this.pieces.get(keyOf(mediaId, k));
      if (!piece) return null;
      parts.push(piece);
    }
    for (let k = range.firstPiece; k <= range.lastPiece; k++) this.touch(keyOf(mediaId, k));
    return assemble(opened.info, range, parts);
  }

  /** Frames [from, to), decoding the pieces that are missing; null when the track cannot be opened or decoded. */
  async read(mediaId: string, from: number, to: number): Promise<PcmBuffer | null> {
    const opened = await this.openTrack(mediaId);
    if (!opened) return null;
    const range = this.clampRange(opened.info, from, to);
    const parts: Float32Array[] = [];
    for (let k = range.firstPiece; k <= range.lastPiece; k++) {
      const piece = await this.piece(mediaId, opened, k);
      if (!piece) return null;
      parts.push(piece);
    }
    return assemble(opened.info, range, parts);
  }

  /** Starts decoding the pieces of frames [from, to) that are not cached, without waiting; failures are ignored. */
  prefetch(mediaId: string, from: number, to: number): void {
    const opened = this.tracks.get(mediaId);
    if (!opened) {
      void this.openTrack(mediaId).then((o) => o && this.prefetch(mediaId, from, to));
      return;
    }
    const range = this.clampRange(opened.info, from, to);
    for (let k = range.firstPiece; k <= range.lastPiece; k++) {
      if (!this.pieces.has(keyOf(mediaId, k))) void this.piece(mediaId, opened, k);
    }
  }

  /** Bytes of decoded samples held. */
  cachedBytes(): number {
    return this.bytes;
  }

  clear(): void {
    this.pieces.clear();
    this.tracks.clear();
    this.bytes = 0;
    // Decodings in progress no longer store what they bring.
    this.epoch++;
  }

  private openTrack(mediaId: string): Promise<Opened | null> {
    const hit = this.tracks.get(mediaId);
    if (hit) return Promise.resolve(hit);
    const running = this.opening.get(mediaId);
    if (running) return running;
    const job = (async () => {
      try {
        const track = await this.opts.openTrack(await this.opts.open(mediaId));
        const info: PcmTrackInfo = {
          sampleRate: track.sampleRate,
          numberOfChannels: track.numberOfChannels,
          frames: track.frames,
          pieceFrames: Math.max(1, Math.round(this.pieceSeconds * track.sampleRate)),
        };
        const opened = { track, info };
        this.tracks.set(mediaId, opened);
        return opened;
      } catch {
        return null;
      } finally {
        this.opening.delete(mediaId);
      }
    })();
    this.opening.set(mediaId, job);
    return job;
  }

  private piece(mediaId: string, opened: Opened, k: number): Promise<Float32Array | null> {
    const key = keyOf(mediaId, k);
    const hit = this.pieces.get(key);
    if (hit) {
      this.touch(key);
      return Promise.resolve(hit);
    }
    const running = this.decoding.get(key);
    if (running) return running;
    const { info, track } = opened;
    const from = k * info.pieceFrames;
    const to = Math.min(info.frames, from + info.pieceFrames);
    const epoch = this.epoch;
    const job = (async () => {
      try {
        const data = await track.decode(from, to);
        const want = (to - from) * info.numberOfChannels;
        // A decoder that gives fewer samples than asked leaves silence, never a shifted piece.
        const samples = data.length === want ? data : fitLength(data, want);
        if (epoch === this.epoch) this.store(key, samples);
        return samples;
      } catch {
        return null;
      } finally {
        this.decoding.delete(key);
      }
    })();
    this.decoding.set(key, job);
    return job;
  }

  private store(key: string, samples: Float32Array): void {
    const old = this.pieces.get(key);
    if (old) this.bytes -= old.byteLength;
    this.pieces.delete(key);
    this.pieces.set(key, samples);
    this.bytes += samples.byteLength;
    for (const [k, p] of this.pieces) {
      if (this.bytes <= this.maxBytes || this.pieces.size <= 1) break;
      this.pieces.delete(k);
      this.bytes -= p.byteLength;
    }
  }

  private touch(key: string): void {
    const p = this.pieces.get(key);
    if (!p) return;
    this.pieces.delete(key);
    this.pieces.set(key, p);
  }

  private clampRange(info: PcmTrackInfo, from: number, to: number): PieceRange {
    const f = Math.min(info.frames, Math.max(0, Math.round(from)));
    const t = Math.min(info.frames, Math.max(f, Math.round(to)));
    const firstPiece = Math.floor(f / info.pieceFrames);
    // An empty range still names one piece, so it is never "missing" when the track is known.
    const lastPiece = t > f ? Math.floor((t - 1) / info.pieceFrames) : firstPiece - 1;
    return { from: f, to: t, firstPiece, lastPiece };
  }
}

interface PieceRange {
  from: number;
  to: number;
  firstPiece: number;
  lastPiece: number;
}

const keyOf = (mediaId: string, piece: number) => `${mediaId}#${piece}`;

function fitLength(data: Float32Array, length: number): Float32Array {
  const out = new Float32Array(length);
  out.set(data.length > length ? data.subarray(0, length) : data);
  return out;
}

function assemble(info: PcmTrackInfo, range: PieceRange, parts: Float32Array[]): PcmBuffer {
  const c = info.numberOfChannels;
  const data = new Float32Array((range.to - range.from) * c);
  let at = 0;
  for (let i = 0; i < parts.length; i++) {
    const pieceStart = (range.firstPiece + i) * info.pieceFrames;
    const a = Math.max(range.from, pieceStart) - pieceStart;
    const b = Math.min(range.to, pieceStart + info.pieceFrames) - pieceStart;
    data.set(parts[i].subarray(a * c, b * c), at);
    at += (b - a) * c;
  }
  return { sampleRate: info.sampleRate, numberOfChannels: c, data };
}
