// Decoded sound as interleaved 32-bit float frames, and the functions the
// page's mixer and WAV export use on it.

export interface PcmBuffer {
  sampleRate: number;
  numberOfChannels: number;
  /** Interleaved: frame i of channel c at i × channels + c. */
  data: Float32Array;
}

export function pcmFrames(b: PcmBuffer): number {
  return b.numberOfChannels > 0 ? Math.floor(b.data.length / b.numberOfChannels) : 0;
}

export function silentPcm(rate: number, channels: number, frames: number): PcmBuffer {
  const n = Math.max(0, Math.round(frames));
  return { sampleRate: rate, numberOfChannels: channels, data: new Float32Array(n * channels) };
}

export function slicePcm(b: PcmBuffer, from: number, to: number): PcmBuffer {
  const frames = pcmFrames(b);
  const f = Math.min(frames, Math.max(0, Math.round(from)));
  const t = Math.min(frames, Math.max(f, Math.round(to)));
  const c = b.numberOfChannels;
  return { sampleRate: b.sampleRate, numberOfChannels: c, data: b.data.slice(f * c, t * c) };
}

export function interleaveChannels(planes: readonly ArrayLike<number>[]): Float32Array {
  if (planes.length === 0) return new Float32Array(0);
  const c = planes.length;
  const n = planes[0].length;
  const out = new Float32Array(n * c);
  for (let ch = 0; ch < c; ch++) {
    const p = planes[ch];
    const m = Math.min(n, p.length);
    for (let i = 0; i < m; i++) out[i * c + ch] = p[i];
  }
  return out;
}

export function remixChannels(b: PcmBuffer, n: number): PcmBuffer {
  const c = b.numberOfChannels;
  if (c === n) return b;
  const frames = pcmFrames(b);
  const out = new Float32Array(frames * n);
  const src = b.data;
  if (n === 1) {
    for (let i = 0; i < frames; i++) {
      let s = 0;
      for (let k = 0; k < c; k++) s += src[i * c + k];
      out[i] = s / c;
    }
  } else {
    for (let i = 0; i < frames; i++) {
      for (let k = 0; k < n; k++) out[i * n + k] = src[i * c + (c === 1 ? 0 : k % c)];
    }
  }
  return { sampleRate: b.sampleRate, numberOfChannels: n, data: out };
}

export function resamplePcm(b: PcmBuffer, rate: number): PcmBuffer {
  if (rate === b.sampleRate) return b;
  if (!(rate > 0)) throw new RangeError(`targetRate must be > 0, got ${rate}`);
  const frames = pcmFrames(b);
  const c = b.numberOfChannels;
  const n = Math.round((frames * rate) / b.sampleRate);
  const out = new Float32Array(n * c);
  const ratio = b.sampleRate / rate;
  const last = Math.max(0, frames - 1);
  for (let o = 0; o < n; o++) {
    const pos = o * ratio;
    const i0 = Math.min(last, Math.floor(pos));
    const i1 = Math.min(last, i0 + 1);
    const t = pos - Math.floor(pos);
    for (let k = 0; k < c; k++) {
      const a = b.data[i0 * c + k];
      out[o * c + k] = a + (b.data[i1 * c + k] - a) * t;
    }
  }
  return { sampleRate: rate, numberOfChannels: c, data: out };
}

export function conformPcm(b: PcmBuffer, rate: number, channels: number): PcmBuffer {
  return remixChannels(resamplePcm(b, rate), channels);
}

export function reversePcm(b: PcmBuffer): PcmBuffer {
  const frames = pcmFrames(b);
  const c = b.numberOfChannels;
  const out = new Float32Array(frames * c);
  for (let i = 0; i < frames; i++) {
    const from = (frames - 1 - i) * c;
    for (let k = 0; k < c; k++) out[i * c + k] = b.data[from + k];
  }
  return { sampleRate: b.sampleRate, numberOfChannels: c, data: out };
}

export function stretchPcm(b: PcmBuffer, frames: number): PcmBuffer {
  const n = Math.max(0, Math.round(frames));
  const have = pcmFrames(b);
  const c = b.numberOfChannels;
  if (n === have || have === 0 || n === 0) {
    return { sampleRate: b.sampleRate, numberOfChannels: c, data: b.data.slice(0, Math.min(n, have) * c) };
  }
  const out = new Float32Array(n * c);
  const step = n === 1 ? 0 : (have - 1) / (n - 1);
  for (let o = 0; o < n; o++) {
    const pos = o * step;
    const i0 = Math.min(have - 1, Math.floor(pos));
    const i1 = Math.min(have - 1, i0 + 1);
    const t = pos - i0;
    for (let k = 0; k < c; k++) {
      const a = b.data[i0 * c + k];
      out[o * c + k] = a + (b.data[i1 * c + k] - a) * t;
    }
  }
  return { sampleRate: b.sampleRate, numberOfChannels: c, data: out };
}

/** Adds s into t in place from frame round(at), with gain and linear fades. */
export function mixInto(t: PcmBuffer, s: PcmBuffer, at: number, gain: number | ((k: number) => number) = 1, fadeIn = 0, fadeOut = 0): void {
  if (t.sampleRate !== s.sampleRate || t.numberOfChannels !== s.numberOfChannels) {
    throw new RangeError("mixInto: mismatched formats — conformPcm first");
  }
  const c = s.numberOfChannels;
  const frames = pcmFrames(s);
  const targetFrames = pcmFrames(t);
  const start = Math.round(at);
  for (let k = 0; k < frames; k++) {
    const f = start + k;
    if (f < 0 || f >= targetFrames) continue;
    let g = typeof gain === "function" ? gain(k) : gain;
    if (k < fadeIn) g *= k / fadeIn;
    if (fadeOut > 0 && k >= frames - fadeOut) g *= (frames - k) / fadeOut;
    for (let ch = 0; ch < c; ch++) t.data[f * c + ch] += s.data[k * c + ch] * g;
  }
}

export type WavBits = 16 | 24 | 32;

export function encodeWav(b: PcmBuffer, bits: WavBits = 24): Uint8Array {
  if (bits !== 16 && bits !== 24 && bits !== 32) throw new RangeError(`unsupported WAV bit depth ${bits}`);
  const c = Math.max(1, b.numberOfChannels);
  const bytes = bits / 8;
  const n = pcmFrames(b);
  const dataSize = n * c * bytes;
  const out = new Uint8Array(44 + dataSize);
  const v = new DataView(out.buffer);
  const text = (at: number, s: string) => {
    for (let i = 0; i < 4; i++) out[at + i] = s.charCodeAt(i);
  };
  text(0, "RIFF");
  v.setUint32(4, 36 + dataSize, true);
  text(8, "WAVE");
  text(12, "fmt ");
  v.setUint32(16, 16, true);
  v.setUint16(20, bits === 32 ? 3 : 1, true);
  v.setUint16(22, c, true);
  v.setUint32(24, b.sampleRate, true);
  v.setUint32(28, b.sampleRate * c * bytes, true);
  v.setUint16(32, c * bytes, true);
  v.setUint16(34, bits, true);
  text(36, "data");
  v.setUint32(40, dataSize, true);
  let at = 44;
  const count = n * c;
  for (let i = 0; i < count; i++) {
    const raw = b.data[i];
    const x = Number.isFinite(raw) ? Math.max(-1, Math.min(1, raw)) : 0;
    if (bits === 32) {
      v.setFloat32(at, x, true);
    } else if (bits === 16) {
      v.setInt16(at, Math.round(x < 0 ? x * 32768 : x * 32767), true);
    } else {
      const s = Math.round(x < 0 ? x * 8388608 : x * 8388607);
      out[at] = s & 0xff;
      out[at + 1] = (s >> 8) & 0xff;
      out[at + 2] = (s >> 16) & 0xff;
    }
    at += bytes;
  }
  return out;
}
