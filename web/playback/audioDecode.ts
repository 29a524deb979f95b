// Decoding a file's audio track with the webview's audio decoder.
import type { ByteSource } from "../media/byteSource";
import { demuxFile } from "../media/demux";
import { readSamples } from "../media/readSamples";
import { interleaveChannels, type PcmBuffer } from "./pcm";
import { PCM_CACHE_BYTES } from "./pcmCache";

const BATCH = 128;
const MAX_QUEUED = 256;

const yieldTimer = () => new Promise<void>((r) => setTimeout(r, 0));

/**
 * A decoder is replaced after this many chunks (about 44 s of AAC at 48 kHz):
 * the webview's decoder holds on to memory for every chunk it has decoded
 * until it is closed, which passed 1.8 GB over an hour of sound.
 */
export const DECODER_PIECE = 2048;

/**
 * Decodes every sample of the audio track in order; onData owns each chunk.
 * Each decoder after the first is fed the chunk before its piece, whose
 * output is dropped, so the codec's overlap with the previous frame is there.
 */
export async function decodeAudioTrack(
  file: ByteSource,
  onData: (chunk: AudioData) => void,
  options: { piece?: number } = {},
): Promise<{ sampleRate: number; numberOfChannels: number }> {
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
  const samples = track.samples;
  const piece = Math.max(1, options.piece ?? DECODER_PIECE);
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
      for (let i = from - lead; i < to && !failure; i += BATCH) {
        const batch = samples.slice(i, Math.min(to, i + BATCH));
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

/**
 * Averages groups of `factor` frames, carrying a partial group between calls,
 * so a long file can be kept at a lower rate instead of whole.
 */
export function createDecimator(channels: number, factor: number) {
  const acc = new Float64Array(channels);
  let held = 0;
  return {
    push(samples: Float32Array): Float32Array {
      const frames = Math.floor(samples.length / channels);
      const out = new Float32Array(Math.floor((held + frames) / factor) * channels);
      let o = 0;
      for (let f = 0; f < frames; f++) {
        for (let c = 0; c < channels; c++) acc[c] += samples[f * channels + c];
        if (++held === factor) {
          for (let c = 0; c < channels; c++) out[o++] = acc[c] / factor;
          acc.fill(0);
          held = 0;
        }
      }
      return out;
    },
    finish(): Float32Array {
      if (held === 0) return new Float32Array(0);
      const tail = Float32Array.from(acc, (v) => v / held);
      held = 0;
      acc.fill(0);
      return tail;
    },
  };
}

/** The decimation that keeps a track's decoded size within the budget. */
export function pcmDecimation(durationSec: number, sampleRate: number, channels: number, maxBytes: number): number {
  const bytes = Math.ceil(durationSec * sampleRate) * Math.max(1, channels) * 4;
  return bytes <= maxBytes ? 1 : Math.ceil(bytes / maxBytes);
}

/**
 * The whole audio track as one buffer. A track whose decoded form would pass
 * `maxBytes` is kept at an integer fraction of its rate, so a long file cannot
 * exhaust memory.
 */
export async function decodePcm(file: ByteSource, options: { maxBytes?: number } = {}): Promise<PcmBuffer> {
  const maxBytes = options.maxBytes ?? PCM_CACHE_BYTES;
  const demux = await demuxFile(file);
  const audio = demux.audio;
  const channels0 = audio?.numberOfChannels ?? 1;
  const factor = audio ? pcmDecimation(demux.durationSec, audio.sampleRate, channels0, maxBytes) : 1;
  const pieces: Float32Array[] = [];
  let decimator: ReturnType<typeof createDecimator> | null = null;
  const info = await decodeAudioTrack(file, (d) => {
    try {
      const interleaved = audioDataToPlanar(d);
      if (factor === 1) pieces.push(interleaved);
      else pieces.push((decimator ??= createDecimator(d.numberOfChannels, factor)).push(interleaved));
    } finally {
      d.close();
    }
  });
  if (decimator) pieces.push((decimator as ReturnType<typeof createDecimator>).finish());
  let length = 0;
  for (const p of pieces) length += p.length;
  const data = new Float32Array(length);
  let at = 0;
  for (const p of pieces) {
    data.set(p, at);
    at += p.length;
  }
  return { sampleRate: info.sampleRate / factor, numberOfChannels: info.numberOfChannels, data };
}
