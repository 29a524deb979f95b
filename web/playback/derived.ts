// The derived-media service: waveform peaks (kept in the browser database
// between runs) and filmstrips (in memory), one background job at a time.
import { createSignal } from "solid-js";
import type { ByteSource } from "../media/byteSource";
import type { MediaInfo } from "../model/media";
import { dbDelete, dbGet, dbPut } from "../storage/database";
import { diagLog } from "../telemetry/diagLog";
import { reportError } from "../telemetry/reportError";
import { showToast } from "../telemetry/toasts";
import { isMediaUnavailable } from "../media/mediaUnavailable";
import { audioDataToPlanar, decodeAudioTrack } from "./audioDecode";
import { openFrameSource, type DecodedImage } from "./frameSource";
import { createPeaksBuilder, decodePeaks, encodePeaks, type PeaksBuilder, type PeaksData } from "./peaks";

export const FILMSTRIP_TILE_HEIGHT_PX = 44;
export const FILMSTRIP_MAX_TILES = 48;
const PUBLISH_EVERY = 8;
const FAILURE_TOAST_MS = 10_000;

export interface FilmStrip {
  tileHeight: number;
  frames: number[];
  bitmaps: CanvasImageSource[];
}

export interface DerivedStore {
  peaks(mediaId: string): PeaksData | null;
  strip(mediaId: string): FilmStrip | null;
  version: () => number;
  request(mediaId: string, info: MediaInfo): void;
}

interface DerivedJob {
  mediaId: string;
  run: () => Promise<void>;
}

/** What the jobs use; the page's real pieces by default, fakes in tests. */
export interface DerivedDeps {
  open: (mediaId: string) => Promise<ByteSource>;
  dbGet?: (store: "peaks", key: string) => Promise<unknown>;
  dbPut?: (store: "peaks", key: string, value: unknown) => Promise<void>;
  dbDelete?: (store: "peaks", key: string) => Promise<void>;
  decodeAudioTrack?: (bytes: ByteSource, onData: (chunk: AudioData) => void, options: { pause: () => Promise<void> }) => Promise<unknown>;
  toPlanar?: (chunk: AudioData) => Float32Array;
  openFrames?: (bytes: ByteSource) => Promise<{
    getFrame(frame: number, options?: { dir?: number }): Promise<DecodedImage | null>;
    close(): void;
    width: number;
    height: number;
  }>;
  /**
   * Resolves once no monitor plays. Jobs start, filmstrips take their next
   * picture and peaks their next read of samples only then: a play gets the
   * decoder and the shell to itself.
   */
  quiet?: () => Promise<void>;
  /** A picture scaled to the tile height. */
  thumbnail?: (image: DecodedImage, width: number, height: number) => CanvasImageSource;
  reportError?: typeof reportError;
  diagLog?: typeof diagLog;
  showToast?: typeof showToast;
}

function thumbnailOf(image: DecodedImage, width: number, height: number): CanvasImageSource {
  const canvas = new OffscreenCanvas(width, height);
  const ctx = canvas.getContext("2d");
  if (!ctx) throw new Error("no 2D context for filmstrip pictures");
  ctx.drawImage(image, 0, 0, width, height);
  return canvas.transferToImageBitmap();
}

const messageOf = (e: unknown) => (e instanceof Error ? e.message : String(e));

export function useDerivedStore(deps: DerivedDeps): DerivedStore {
  const get = deps.dbGet ?? ((s, k) => dbGet(s, k));
  const put = deps.dbPut ?? ((s, k, v) => dbPut(s, k, v));
  const del = deps.dbDelete ?? ((s, k) => dbDelete(s, k));
  const decodeTrack = deps.decodeAudioTrack ?? decodeAudioTrack;
  const toPlanar = deps.toPlanar ?? audioDataToPlanar;
  const openFrames = deps.openFrames ?? ((bytes) => openFrameSource(bytes));
  const thumbnail = deps.thumbnail ?? thumbnailOf;
  const report = deps.reportError ?? reportError;
  const log = deps.diagLog ?? diagLog;
  const toast = deps.showToast ?? showToast;
  const quiet = deps.quiet ?? (() => Promise.resolve());

  const peaksById = new Map<string, PeaksData>();
  const strips = new Map<string, FilmStrip>();
  const requested = new Set<string>();
  const shownFailures = new Set<string>();
  const queue: DerivedJob[] = [];
  let pumping = false;
  const [version, setVersion] = createSignal(0);
  const bump = () => setVersion((v) => v + 1);

  async function computePeaks(mediaId: string): Promise<void> {
    const bytes = await deps.open(mediaId);
    let builder: PeaksBuilder | null = null;
    // A whole track takes seconds to decode: a play pressed meanwhile gets the decoder's time.
    await decodeTrack(
      bytes,
      (chunk) => {
        try {
          builder ??= createPeaksBuilder(chunk.sampleRate, chunk.numberOfChannels);
          builder.push(toPlanar(chunk));
        } finally {
          chunk.close();
        }
      },
      { pause: quiet },
    );
    if (!builder) return;
    const peaks = (builder as PeaksBuilder).finish();
    peaksById.set(mediaId, peaks);
    await put("peaks", mediaId, encodePeaks(peaks));
    bump();
  }

  async function peaksJob(mediaId: string): Promise<void> {
    const stored = await get("peaks", mediaId).catch(() => null);
    if (stored instanceof Uint8Array || stored instanceof ArrayBuffer) {
      try {
        peaksById.set(mediaId, decodePeaks(stored));
        bump();
        return;
      } catch (e) {
        // A damaged entry would fail every later run: drop it and compute afresh.
        log("derived", `stored peaks of ${mediaId} do not decode: ${messageOf(e)}`);
        await del("peaks", mediaId);
      }
    }
    await computePeaks(mediaId);
  }

  async function stripJob(mediaId: string, info: MediaInfo): Promise<void> {
    const n = info.nbFrames!;
    const fps = info.frameRate.num / info.frameRate.den;
    const source = await openFrames(await deps.open(mediaId));
    try {
      const step = Math.max(Math.round(fps), Math.ceil(n / FILMSTRIP_MAX_TILES));
      const width = Math.max(1, Math.round((FILMSTRIP_TILE_HEIGHT_PX * source.width) / Math.max(1, source.height)));
      const frames: number[] = [];
      const bitmaps: CanvasImageSource[] = [];
      const publish = () => {
        strips.set(mediaId, { tileHeight: FILMSTRIP_TILE_HEIGHT_PX, frames: [...frames], bitmaps: [...bitmaps] });
        bump();
      };
      for (let f = 0; f < n; f += step) {
        await quiet();
        // Read backwards from the tile's frame: the decoder goes from the key
        // frame up to it and stops, where a forward read decodes the frames after it too.
        const image = await source.getFrame(f, { dir: -1 });
        if (!image) continue;
        bitmaps.push(thumbnail(image, width, FILMSTRIP_TILE_HEIGHT_PX));
        frames.push(f);
        if (frames.length % PUBLISH_EVERY === 0) publish();
      }
      publish();
    } finally {
      source.close();
    }
  }

  async function pump(): Promise<void> {
    if (pumping) return;
    pumping = true;
    try {
      for (let job = queue.shift(); job; job = queue.shift()) {
        try {
          await quiet();
          await job.run();
        } catch (e) {
          const message = messageOf(e);
          report(e, { operation: "useDerivedStore.pump" });
          log("derived", `background decode failed for ${job.mediaId}: ${message}`);
          // Media this window cannot read says so in the bin; its id means nothing to the user.
          if (!isMediaUnavailable(e) && !shownFailures.has(job.mediaId)) {
            shownFailures.add(job.mediaId);
            toast(message, "error", { duration: FAILURE_TOAST_MS });
          }
          // Forget the request, so one after a relink runs again.
          requested.delete(job.mediaId);
        }
      }
    } finally {
      pumping = false;
    }
  }

  return {
    peaks(mediaId) {
      version();
      return peaksById.get(mediaId) ?? null;
    },
    strip(mediaId) {
      version();
      return strips.get(mediaId) ?? null;
    },
    version,
    request(mediaId, info) {
      if (requested.has(mediaId)) return;
      requested.add(mediaId);
      if (info.hasAudio) queue.push({ mediaId, run: () => peaksJob(mediaId) });
      if (info.hasVideo && typeof info.nbFrames === "number" && info.nbFrames > 0) {
        queue.push({ mediaId, run: () => stripJob(mediaId, info) });
      }
      void pump();
    },
  };
}
