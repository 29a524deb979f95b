// Page half of the decode-loop benchmark: sequential reads and seeks through
// one FrameSource, with the decoder's calls counted.
import { openFrameSource, webDecoderPlatform, type DecoderPlatform } from "../web/playback/frameSource";

async function fileOf(name: string) {
  const bytes = new Uint8Array(await (await fetch(`/__files/${name}`)).arrayBuffer());
  return { size: bytes.length, slice: (s: number, e: number) => ({ arrayBuffer: async () => bytes.slice(s, e).buffer }) };
}

interface Counts {
  fed: number;
  out: number;
  flushes: number;
}

function counting(): { platform: DecoderPlatform; counts: Counts } {
  const web = webDecoderPlatform();
  const counts: Counts = { fed: 0, out: 0, flushes: 0 };
  return {
    counts,
    platform: {
      ...web,
      createDecoder(init) {
        const d = web.createDecoder({ ...init, output: (f) => (counts.out++, init.output(f)) });
        const decode = d.decode.bind(d);
        const flush = d.flush.bind(d);
        d.decode = (c) => (counts.fed++, decode(c));
        d.flush = () => (counts.flushes++, flush());
        return d;
      },
    },
  };
}

type Mode = "plain" | "player";

/** Reads every frame in order; "player" draws with pin and prefetches 12 ahead, as the monitor does. */
async function sequential(name: string, mode: Mode) {
  const file = await fileOf(name);
  const { platform, counts } = counting();
  const s = await openFrameSource(file, { platform });
  let missing = 0;
  const t0 = performance.now();
  for (let f = 0; f < s.totalFrames; f++) {
    if (mode === "plain") {
      if (!(await s.getFrame(f))) missing++;
      continue;
    }
    const img = await s.getFrame(f, { pin: true });
    if (img) s.release(img);
    else missing++;
    if (f + 12 < s.totalFrames) s.getFrame(f + 12, { prefetch: true }).catch(() => undefined);
  }
  const ms = performance.now() - t0;
  s.close();
  return {
    fps: (s.totalFrames * 1000) / ms,
    decodedPerShown: counts.out / s.totalFrames,
    fedPerShown: counts.fed / s.totalFrames,
    flushes: counts.flushes,
    missing,
  };
}

/** Seeks to pseudo-random frames, each followed by 15 frames of play: time to the seek's frame. */
async function seeks(name: string, count: number) {
  const file = await fileOf(name);
  const { platform, counts } = counting();
  const s = await openFrameSource(file, { platform });
  await s.getFrame(0);
  let seed = 11;
  const rand = () => (seed = (seed * 1103515245 + 12345) % 2 ** 31) / 2 ** 31;
  const times: number[] = [];
  const shown0 = counts.out;
  let shown = 0;
  for (let i = 0; i < count; i++) {
    const f = Math.floor(rand() * (s.totalFrames - 16));
    const t0 = performance.now();
    await s.getFrame(f, { pin: true }).then((img) => img && s.release(img));
    times.push(performance.now() - t0);
    for (let k = 1; k <= 15; k++) await s.getFrame(f + k);
    shown += 16;
  }
  s.close();
  times.sort((a, b) => a - b);
  return {
    median: times[times.length >> 1],
    p90: times[Math.floor(0.9 * (times.length - 1))],
    decodedPerShown: (counts.out - shown0) / shown,
  };
}

/**
 * One file under every variant in turn, starting at variant `first` so that
 * rounds rotate the order. `setVariant` names a page-global hook the caller
 * installs; null runs the code as it is.
 */
export async function decodeRound(name: string, variants: string[], first: number, seekCount: number, setVariant: string | null) {
  const set = (v: string) => {
    if (setVariant) (globalThis as unknown as Record<string, (v: string) => void>)[setVariant](v);
  };
  const out: Record<string, { plain: unknown; player: unknown; seek: unknown }> = {};
  for (let k = 0; k < variants.length; k++) {
    const v = variants[(k + first) % variants.length];
    set(v);
    // The webview's decoder pays for its first use in a page.
    if (!(globalThis as { __decodeWarm?: boolean }).__decodeWarm) {
      await sequential(name, "plain");
      (globalThis as { __decodeWarm?: boolean }).__decodeWarm = true;
    }
    out[v] = { plain: await sequential(name, "plain"), player: await sequential(name, "player"), seek: await seeks(name, seekCount) };
  }
  return out;
}
