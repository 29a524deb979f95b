// A two-hour file's sound at its own 48 kHz in Chromium, on the real audio
// decoder, the piece cache and Web Audio: playing from 1:59:00 and exporting
// 10 s from there keep a 15 kHz tone (gone at any rate below 30 kHz), while
// the decoded sound the cache holds stays within its budget.
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { openBrowserPage, type BrowserPage } from "./testing/chromium";
import { LONG_SECONDS, LONG_TONE_HZ, twoHourToneFile } from "./testing/longAudio";
import { ffmpegWrite } from "../../e2e/testing/media";

type Loader = { __load(path: string): Promise<any> };
const BUDGET = 268_435_456;
const FROM_SEC = 119 * 60;

let b: BrowserPage;
let dir = "";

/** Share of a signal's power at one frequency (Goertzel over the whole block). */
function powerShareAt(samples: ArrayLike<number>, rate: number, hz: number): number {
  const w = (2 * Math.PI * hz) / rate;
  const coeff = 2 * Math.cos(w);
  let s1 = 0;
  let s2 = 0;
  let total = 0;
  for (let i = 0; i < samples.length; i++) {
    const s0 = samples[i] + coeff * s1 - s2;
    s2 = s1;
    s1 = s0;
    total += samples[i] * samples[i];
  }
  const n = samples.length;
  const power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
  // A pure tone of amplitude A gives power ≈ (A n / 2)², its total energy A² n / 2.
  return total > 0 ? (2 * power) / (n * total) : 0;
}

beforeAll(async () => {
  dir = mkdtempSync(join(tmpdir(), "sw-long-audio-"));
  const long = twoHourToneFile();
  const short = join(dir, "sweep.m4a");
  // Twelve seconds of two sweeps: a sample out of place shows anywhere.
  ffmpegWrite(short, [
    ...["-f", "lavfi", "-i", "aevalsrc=0.4*sin(2*PI*(200+300*t)*t)|0.3*sin(2*PI*(900-40*t)*t):s=48000:d=12"],
    ...["-c:a", "aac", "-b:a", "128k"],
  ]);
  b = await openBrowserPage({ "long.m4a": long, "sweep.m4a": short });
}, 300_000);
afterAll(async () => {
  await b?.close();
  rmSync(dir, { recursive: true, force: true });
});

describe("full-rate sound of a two-hour file", () => {
  it("plays from 1:59:00 and exports 10 s at 48 kHz with the 15 kHz tone, within the budget", async () => {
    const out = await b.page.evaluate(
      async ({ BUDGET, FROM_SEC, LONG_SECONDS }) => {
        const load = (globalThis as unknown as Loader).__load;
        const { PcmCache } = await load("/web/playback/pcmCache.ts");
        const { openPcmTrack } = await load("/web/playback/audioDecode.ts");
        const { AudioEngine } = await load("/web/playback/audioEngine.ts");
        const { MediaPool } = await load("/web/model/index.ts");
        const { parseTimeline } = await load("/web/ops/testing/notation.ts");
        const { renderAudioDeliverable } = await load("/web/export/inPage.ts");
        const bytes = new Uint8Array(await (await fetch("/__files/long.m4a")).arrayBuffer());
        const file = { size: bytes.length, slice: (s: number, e: number) => ({ arrayBuffer: async () => bytes.slice(s, e).buffer }) };
        const cache = new PcmCache({ open: async () => file, openTrack: openPcmTrack, maxBytes: BUDGET });
        let most = 0;
        const watch = setInterval(() => (most = Math.max(most, cache.cachedBytes())), 10);
        const pool = new MediaPool();
        pool.add({
          id: "l",
          info: {
            durationSec: LONG_SECONDS,
            hasVideo: false,
            hasAudio: true,
            width: 0,
            height: 0,
            frameRate: { num: 25, den: 1 },
            isVfr: false,
            nbFrames: null,
          },
          ptsTable: null,
        });

        // Playback through the real audio graph, its output recorded behind the engine's master gain.
        const whole = parseTimeline(`A1: a0-${LONG_SECONDS * 25}#l`);
        whole.settings = { ...whole.settings, frameRate: { num: 25, den: 1 } };
        const recorded: Float32Array[] = [];
        const bufferRates = new Set<number>();
        let ctx: AudioContext | null = null;
        const engine = new AudioEngine(cache, () => {
          ctx = new AudioContext({ sampleRate: 48000 });
          const tap = ctx.createScriptProcessor(4096, 2, 2);
          tap.onaudioprocess = (e) => recorded.push(new Float32Array(e.inputBuffer.getChannelData(0)));
          tap.connect(ctx.destination);
          Object.defineProperty(ctx, "destination", { value: tap });
          const createBuffer = ctx.createBuffer.bind(ctx);
          ctx.createBuffer = (c: number, n: number, rate: number) => (bufferRates.add(rate), createBuffer(c, n, rate));
          return ctx;
        });
        // The store opens every imported track ahead of playback.
        await cache.load("l");
        const t0 = performance.now();
        const clock = engine.start(whole, pool, FROM_SEC * 25);
        await new Promise((r) => setTimeout(r, 3000));
        const played = { frame: clock(), wallSec: (performance.now() - t0) / 1000 };
        engine.stop();
        const context = ctx as unknown as AudioContext;
        const rate = context.sampleRate;
        engine.dispose();
        // The last second recorded, when the sound has surely started.
        const tail = recorded.slice(-Math.ceil(48000 / 4096));
        const heard = new Float32Array(tail.reduce((n, p) => n + p.length, 0));
        tail.reduce((at, p) => (heard.set(p, at), at + p.length), 0);
        const playedBytes = most;

        // Ten seconds from 1:59:00 as the page's WAV export.
        const span = parseTimeline(`A1: a0-250@${FROM_SEC * 25}#l`);
        span.settings = { ...span.settings, frameRate: { num: 25, den: 1 } };
        const wav = await renderAudioDeliverable({
          doc: span,
          pool,
          sources: null,
          pcm: cache,
          rotationOf: () => 0,
          deliverable: null,
          onProgress: () => {},
          signal: new AbortController().signal,
        });
        clearInterval(watch);
        most = Math.max(most, cache.cachedBytes());
        const wavBytes = new Uint8Array(await wav.arrayBuffer());
        let text = "";
        for (let i = 0; i < wavBytes.length; i += 0x8000) text += String.fromCharCode(...wavBytes.subarray(i, i + 0x8000));
        return {
          played,
          rate,
          bufferRates: [...bufferRates],
          heard: Array.from(heard),
          playedBytes,
          most,
          wav: btoa(text),
          frames: cache.info("l").frames,
        };
      },
      { BUDGET, FROM_SEC, LONG_SECONDS },
    );
    // The track is the whole two hours at 48 kHz.
    expect(Math.abs(out.frames - LONG_SECONDS * 48000)).toBeLessThan(48000);
    // Playback ran on the audio clock from 1:59:00 and every buffer it played was at 48 kHz.
    expect(out.rate).toBe(48000);
    expect(out.bufferRates).toEqual([48000]);
    expect(out.played.frame).toBeGreaterThan(FROM_SEC * 25 + 25);
    expect(out.played.frame).toBeLessThanOrEqual(FROM_SEC * 25 + out.played.wallSec * 25 + 1);
    expect(out.heard.length).toBeGreaterThanOrEqual(48000);
    expect(powerShareAt(out.heard, 48000, LONG_TONE_HZ)).toBeGreaterThan(0.9);

    const wav = Buffer.from(out.wav, "base64");
    // 44-byte header: RIFF, WAVE, integer PCM, 2 channels, 48,000 Hz, 24 bits; 10 s of frames.
    expect(wav.toString("latin1", 0, 4) + wav.toString("latin1", 8, 16) + wav.toString("latin1", 36, 40)).toBe("RIFFWAVEfmt data");
    expect([wav.readUInt16LE(20), wav.readUInt16LE(22), wav.readUInt32LE(24), wav.readUInt16LE(34), wav.readUInt32LE(40)]).toEqual([
      1,
      2,
      48000,
      24,
      480000 * 6,
    ]);
    const left = new Float32Array(480000);
    for (let i = 0; i < left.length; i++) left[i] = wav.readIntLE(44 + i * 6, 3) / 8388608;
    expect(powerShareAt(left, 48000, LONG_TONE_HZ)).toBeGreaterThan(0.9);
    // The tone's own level (ffmpeg's sine is 1/8 full scale): not a faint leftover.
    const rms = Math.sqrt(left.reduce((s, v) => s + v * v, 0) / left.length);
    expect(rms).toBeGreaterThan(0.125 / Math.SQRT2 / 2);

    // Decoded sound the cache held, counted by the cache: some, and never past the budget
    // (the whole track at full rate would be 2.6 GiB).
    expect(out.playedBytes).toBeGreaterThan(0);
    expect(out.most).toBeLessThanOrEqual(BUDGET);
  });

  it("gives, across piece boundaries, the samples one decode of the whole track gives", async () => {
    const out = await b.page.evaluate(async () => {
      const load = (globalThis as unknown as Loader).__load;
      const { PcmCache } = await load("/web/playback/pcmCache.ts");
      const { openPcmTrack, decodeAudioTrack, audioDataToPlanar } = await load("/web/playback/audioDecode.ts");
      const bytes = new Uint8Array(await (await fetch("/__files/sweep.m4a")).arrayBuffer());
      const file = { size: bytes.length, slice: (s: number, e: number) => ({ arrayBuffer: async () => bytes.slice(s, e).buffer }) };
      // One continuous decode, each chunk placed at its timestamp.
      const whole = new Float32Array(12 * 48000 * 2 + 48000 * 2);
      await decodeAudioTrack(file, (d: AudioData) => {
        const at = Math.round((d.timestamp * 48000) / 1e6);
        const data = audioDataToPlanar(d);
        for (let i = 0; i < d.numberOfFrames * 2; i++) if (at * 2 + i >= 0 && at * 2 + i < whole.length) whole[at * 2 + i] = data[i];
        d.close();
      });
      // One-second pieces, read over stretches that cross them in odd places.
      const cache = new PcmCache({ open: async () => file, openTrack: openPcmTrack, pieceSeconds: 1 });
      const reads: { from: number; worst: number; worstAt: number; frames: number }[] = [];
      // The last frames of the file are left out: the encoder's end differs between decodes there.
      for (const [from, to] of [
        [0, 1500],
        [47_990, 48_010],
        [95_000, 200_003],
        [480_000 - 7, 480_000 + 7],
        [528_000, 570_000],
      ]) {
        const got = await cache.read("s", from, to);
        let worst = 0;
        let worstAt = -1;
        for (let i = 0; i < got.data.length; i++) {
          const d = Math.abs(got.data[i] - whole[from * 2 + i]);
          if (d > worst) [worst, worstAt] = [d, from + i / 2];
        }
        reads.push({ from, worst, worstAt, frames: got.data.length / 2 });
      }
      let energy = 0;
      for (let i = 0; i < whole.length; i++) energy += whole[i] * whole[i];
      return { reads, energy, info: cache.info("s") };
    });
    expect(out.energy).toBeGreaterThan(1000);
    expect(out.info).toMatchObject({ sampleRate: 48000, numberOfChannels: 2, pieceFrames: 48000 });
    expect(out.reads.map((r) => r.frames)).toEqual([1500, 20, 105_003, 14, 42_000]);
    // A decoder started afresh is not bit-exact with one that ran on (differences about 1e-5,
    // −100 dB); one sample out of place would differ by more than 0.01 on these sweeps.
    for (const r of out.reads) expect(r.worst, `from ${r.from}, worst at ${r.worstAt}`).toBeLessThan(1e-4);
  });
});
