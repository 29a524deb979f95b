// Decoding a file's audio track with the webview's audio decoder.
import type { ByteSource } from "../media/byteSource";
import { demuxFile } from "../media/demux";
import type { SampleEntry } from "../media/demuxTypes";
import { readSamples } from "../media/readSamples";
import { interleaveChannels } from "./pcm";
import type { PcmTrack } from "./pcmCache";

const BATCH = 128;
/** Chunks read and queued at once by a decode that can pause: about 0.7 s of AAC, a quarter of a second to decode here. */
const PAUSABLE_BATCH = 32;
const MAX_QUEUED = 256;

const yieldTimer = () => new Promise<void>((r) => setTimeout(r, 0));

/**
 * A decoder is replaced after this many chunks (about 44 s of AAC at 48 kHz):
 * the webview's decoder holds on to memory for every chunk it has decoded
 * until it is closed, which passed 1.8 GB over an hour of sound.
 */
export const DECODER_PIECE = 2048;

/** The file's audio track and its decoder configuration; throws when there is none the webview can decode. */
async function decodableAudioTrack(file: ByteSource) {
  const demux = await demuxFile(file);
  const track = demux.audio;
  if (!track) throw new Error("no audio track");
  const config: AudioDecoderConfig = {
    codec: track.codec,
    sampleRate: track.sampleRate,
    numberOfChannels: track.numberOfChannels,
    ...(track.description ? { description: track.description } : {}),
  };
  let supported = false;
  try {
    supported = (await AudioDecoder.isConfigSupported(config)).supported === true;
  } catch {
    supported = false;
  }
  if (!supported) throw new Error(`browser cannot decode audio codec "${track.codec}"`);
  return { track, config };
}

/**
 * Decodes every sample of the audio track in order; onData owns each chunk.
 * Each decoder after the first is fed the chunk before its piece, whose
 * output is dropped, so the codec's overlap with the previous frame is there.
 * `pause`, when given, is awaited before each read of the file's samples: a
 * background decode waits there while something more urgent runs.
 */
export async function decodeAudioTrack(
  file: ByteSource,
  onData: (chunk: AudioData) => void,
  options: { piece?: number; pause?: () => Promise<void> } = {},
): Promise<{ sampleRate: number; numberOfChannels: number }> {
  const { track, config } = await decodableAudioTrack(file);
  const samples = track.samples;
  const piece = Math.max(1, options.piece ?? DECODER_PIECE);
  const batchSize = options.pause ? PAUSABLE_BATCH : BATCH;
  let failure: unknown = null;
  for (let from = 0, to = 0; from < samples.length && !failure; from = to) {
    // The next piece's lead-in must be a chunk a fresh decoder can start at.
    to = Math.min(samples.length, from + piece);
    while (to < samples.length && !samples[to - 1].isSync) to++;
    const lead = from > 0 ? 1 : 0;
    // Outputs before the piece's first chunk belong to the lead-in.
    const keepFrom = from > 0 ? Math.trunc(samples[from].ctsUs) - 1 : -Infinity;
    const outputs: AudioData[] = [];
    const decoder = new AudioDecoder({
      output: (d) => {
        if (d.timestamp < keepFrom) d.close();
        else outputs.push(d);
      },
      error: (e) => {
        failure ??= e;
      },
    });
    const handOver = () => {
      for (const d of outputs.splice(0)) onData(d);
    };
    try {
      decoder.configure(config);
      for (let i = from - lead; i < to && !failure; i += batchSize) {
        if (options.pause) {
          handOver();
          await options.pause();
        }
        const batch = samples.slice(i, Math.min(to, i + batchSize));
        const payloads = await readSamples(file, batch);
        if (failure) break;
        for (let k = 0; k < batch.length; k++) {
          const s = batch[k];
          decoder.decode(new EncodedAudioChunk({ type: s.isSync ? "key" : "delta", timestamp: s.ctsUs, data: payloads[k] }));
        }
        handOver();
        while (decoder.decodeQueueSize > MAX_QUEUED && !failure) {
          await yieldTimer();
          handOver();
        }
      }
      if (!failure) await decoder.flush().catch((e) => void (failure ??= e));
      handOver();
    } catch (e) {
      failure ??= e;
      handOver();
    } finally {
      if (decoder.state !== "closed") decoder.close();
    }
  }
  if (failure) throw failure;
  return { sampleRate: track.sampleRate, numberOfChannels: track.numberOfChannels };
}

const S32_SCALE = 1 / 2147483648;

/**
 * A decoded chunk as interleaved 32-bit float samples. The webview's copy of
 * float samples corrupts its heap (the web process dies), its conversion to
 * 32-bit integers does not: take those and scale them back.
 */
export function audioDataToPlanar(d: AudioData): Float32Array {
  const planes: Float32Array[] = [];
  const ints = new Int32Array(d.numberOfFrames);
  for (let c = 0; c < d.numberOfChannels; c++) {
    d.copyTo(ints, { planeIndex: c, format: "s32-planar" });
    const plane = new Float32Array(d.numberOfFrames);
    for (let i = 0; i < plane.length; i++) plane[i] = ints[i] * S32_SCALE;
    planes.push(plane);
  }
  return interleaveChannels(planes);
}

/** Index of the first sample whose time is at or after `us` (samples in time order). */
function firstAtOrAfter(samples: readonly SampleEntry[], us: number): number {
  let lo = 0;
  let hi = samples.length;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (samples[mid].ctsUs < us) lo = mid + 1;
    else hi = mid;
  }
  return lo;
}

/**
 * Opens a file's audio track for decoding any stretch of it. Decoded chunks
 * are placed by their timestamps (frame = time × rate, so priming before time
 * 0 is left out); a stretch starts one chunk early, whose output is dropped,
 * so the codec's overlap with the previous chunk is there and a stretch has
 * the same samples as a decode of the whole track.
 */
export async function openPcmTrack(file: ByteSource): Promise<PcmTrack> {
  const { track, config } = await decodableAudioTrack(file);
  const samples = track.samples;
  const rate = track.sampleRate;
  const channels = track.numberOfChannels;
  const n = samples.length;
  const lastDurUs = n > 1 ? samples[n - 1].ctsUs - samples[n - 2].ctsUs : n === 1 ? (1024 / rate) * 1e6 : 0;
  const endUs = n > 0 ? samples[n - 1].ctsUs + lastDurUs : 0;
  const frames = Math.max(0, Math.round((endUs * rate) / 1e6));
  return {
    sampleRate: rate,
    numberOfChannels: channels,
    frames,
    async decode(from, to) {
      const out = new Float32Array(Math.max(0, to - from) * channels);
      if (to <= from || n === 0) return out;
      // The chunk that covers `from` and every chunk that starts before `to`.
      const first = Math.max(0, firstAtOrAfter(samples, (from / rate) * 1e6) - 1);
      const end = firstAtOrAfter(samples, (to / rate) * 1e6);
      const lead = first > 0 ? 1 : 0;
      const keepFrom = first > 0 ? Math.trunc(samples[first].ctsUs) - 1 : -Infinity;
      let failure: unknown = null;
      const place = (d: AudioData) => {
        try {
          if (d.timestamp < keepFrom) return;
          const at = Math.round((d.timestamp * rate) / 1e6);
          const a = Math.max(from, at);
          const b = Math.min(to, at + d.numberOfFrames);
          if (b <= a) return;
          const data = audioDataToPlanar(d);
          const dc = d.numberOfChannels;
          for (let f = a; f < b; f++) {
            const src = (f - at) * dc;
            const dst = (f - from) * channels;
            for (let c = 0; c < channels; c++) out[dst + c] = data[src + (c % dc)];
          }
        } finally {
          d.close();
        }
      };
      const decoder = new AudioDecoder({
        output: place,
        error: (e) => {
          failure ??= e;
        },
      });
      try {
        decoder.configure(config);
        for (let i = first - lead; i < end && !failure; i += BATCH) {
          const batch = samples.slice(i, Math.min(end, i + BATCH));
          const payloads = await readSamples(file, batch);
          if (failure) break;
          for (let k = 0; k < batch.length; k++) {
            const s = batch[k];
            decoder.decode(new EncodedAudioChunk({ type: s.isSync ? "key" : "delta", timestamp: s.ctsUs, data: payloads[k] }));
          }
          while (decoder.decodeQueueSize > MAX_QUEUED && !failure) await yieldTimer();
        }
        if (!failure) await decoder.flush().catch((e) => void (failure ??= e));
      } finally {
        if (decoder.state !== "closed") decoder.close();
      }
      if (failure) throw failure;
      return out;
    },
  };
}
