import { MediaUnavailableError } from "../media/mediaUnavailable";
import { describe, expect, it } from "vitest";
import type { MediaInfo } from "../model/media";
import { useDerivedStore, type DerivedDeps } from "./derived";
import { FrameSource } from "./frameSource";
import { fakePlatform, fakeVideo, zeroBytes } from "./testing/fakeDecoder";
import { createPeaksBuilder, encodePeaks } from "./peaks";

const info = (over: Partial<MediaInfo> = {}): MediaInfo => ({
  durationSec: 4,
  hasVideo: true,
  hasAudio: true,
  width: 160,
  height: 90,
  frameRate: { num: 25, den: 1 },
  isVfr: false,
  nbFrames: 100,
  ...over,
});
const settle = () => new Promise((r) => setTimeout(r, 0));
const idle = async () => {
  for (let i = 0; i < 20; i++) await settle();
};

function harness(over: Partial<DerivedDeps> = {}) {
  const db = new Map<string, unknown>();
  const log: string[] = [];
  const toasts: string[] = [];
  const asked: number[] = [];
  const deps: DerivedDeps = {
    open: async (id) => {
      log.push(`open ${id}`);
      return { size: 0, slice: () => ({ arrayBuffer: async () => new ArrayBuffer(0) }) };
    },
    dbGet: async (_s, k) => db.get(k) ?? null,
    dbPut: async (_s, k, v) => void db.set(k, v),
    dbDelete: async (_s, k) => void db.delete(k),
    decodeAudioTrack: async (_b, onData) => {
      log.push("decode audio");
      for (let i = 0; i < 2; i++) onData({ sampleRate: 48000, numberOfChannels: 1, close: () => log.push("chunk closed") } as never);
      return {};
    },
    toPlanar: () => new Float32Array(1024).fill(0.5),
    openFrames: async () => ({
      width: 160,
      height: 90,
      getFrame: async (f) => (asked.push(f), { f } as never),
      close: () => log.push("frames closed"),
    }),
    thumbnail: (image, w, h) => ({ image, w, h }) as never,
    reportError: () => undefined,
    diagLog: (tag, message) => void log.push(`${tag}: ${message}`),
    showToast: (m) => void toasts.push(m),
    ...over,
  };
  return { store: useDerivedStore(deps), db, log, toasts, asked };
}

describe("useDerivedStore", () => {
  it("waits while a monitor plays: no job starts and a filmstrip takes no picture until playback ends", async () => {
    let playing = true;
    let ended: () => void = () => undefined;
    const quiet = () => (playing ? new Promise<void>((r) => (ended = r)) : Promise.resolve());
    const stop = () => {
      playing = false;
      ended();
    };
    const asked: number[] = [];
    const h = harness({
      quiet,
      openFrames: async () => ({
        width: 160,
        height: 90,
        // Play is pressed while the strip's second picture decodes.
        getFrame: async (f) => (asked.push(f), f === 25 && (playing = true), { f } as never),
        close: () => undefined,
      }),
    });
    h.store.request("m", info());
    await idle();
    expect([h.log, asked]).toEqual([[], []]);
    stop();
    await idle();
    expect(asked).toEqual([0, 25]);
    expect(h.log).toContain("decode audio");
    stop();
    await idle();
    expect(asked).toEqual([0, 25, 50, 75]);
  });

  it("hands its pause to the peaks' decode: a play pressed mid-track holds the rest of the track", async () => {
    let playing = false;
    let ended: () => void = () => undefined;
    const chunks: number[] = [];
    const h = harness({
      quiet: () => (playing ? new Promise<void>((r) => (ended = r)) : Promise.resolve()),
      decodeAudioTrack: async (_b, onData, options) => {
        for (let i = 0; i < 3; i++) {
          await options.pause();
          chunks.push(i);
          if (i === 0) playing = true;
          onData({ sampleRate: 48000, numberOfChannels: 1, close: () => undefined } as never);
        }
        return {};
      },
    });
    h.store.request("m", info({ hasVideo: false }));
    await idle();
    expect([chunks, h.store.peaks("m")]).toEqual([[0], null]);
    playing = false;
    ended();
    await idle();
    expect(chunks).toEqual([0, 1, 2]);
    expect(h.store.peaks("m")).not.toBeNull();
  });

  it("builds and stores peaks, then a strip of one picture a second", async () => {
    const h = harness();
    h.store.request("m", info());
    h.store.request("m", info());
    await idle();
    const p = h.store.peaks("m")!;
    expect([p.frames, p.levels[0].maxs[0], p.levels[0].mins[1]]).toEqual([2048, 64, 64]);
    expect(h.db.get("m")).toEqual(encodePeaks(p));
    expect(h.log.filter((l) => l === "chunk closed").length).toBe(2);
    expect(h.asked).toEqual([0, 25, 50, 75]);
    const strip = h.store.strip("m")!;
    expect([strip.tileHeight, strip.frames, (strip.bitmaps[0] as unknown as { w: number }).w]).toEqual([44, [0, 25, 50, 75], 78]);
    expect(h.log).toContain("frames closed");
    expect(h.log.filter((l) => l === "open m").length).toBe(2);
  });

  it("decodes each tile from its GOP's key frame up to the tile, nothing after it", async () => {
    const fake = fakePlatform();
    const h = harness({ openFrames: async () => new FrameSource(zeroBytes(1000), fakeVideo(100, 25), false, fake.platform) });
    h.store.request("m", info({ hasAudio: false }));
    for (let i = 0; i < 200 && h.store.strip("m")?.frames.length !== 4; i++) await new Promise((r) => setTimeout(r, 10));
    expect(h.store.strip("m")!.frames).toEqual([0, 25, 50, 75]);
    // Each tile's key frame and the two samples this decoder holds back before it gives a picture out.
    const fed = fake.log.fed.map((c) => `${Math.round((c.timestamp * 30) / 1e6)}${c.type === "key" ? "k" : ""}`);
    expect(fed).toEqual(["0k", "1", "2", "25k", "26", "27", "50k", "51", "52", "75k", "76", "77"]);
  });

  it.each([
    ["video-only media gets no peaks job", info({ hasAudio: false }), false, true],
    ["media without nbFrames gets no strip", info({ nbFrames: null }), true, false],
  ])("%s", async (_n, i, peaks, strip) => {
    const h = harness();
    h.store.request("m", i);
    await idle();
    expect([h.store.peaks("m") !== null, h.store.strip("m") !== null]).toEqual([peaks, strip]);
  });

  it("takes one picture every ceil(n / 48) frames and publishes in steps of 8", async () => {
    const versions: number[] = [];
    const h = harness();
    h.store.request("m", info({ hasAudio: false, nbFrames: 10_000 }));
    await idle();
    expect(h.asked.slice(0, 3)).toEqual([0, 209, 418]);
    expect(h.asked.length).toBe(48);
    versions.push(h.store.version());
    expect(versions[0]).toBe(48 / 8 + 1);
  });

  it("reads stored peaks instead of decoding", async () => {
    const h = harness();
    const b = createPeaksBuilder(48000, 1);
    b.push(new Float32Array(10).fill(-1));
    h.db.set("m", encodePeaks(b.finish()));
    h.store.request("m", info({ hasVideo: false }));
    await idle();
    expect(h.store.peaks("m")!.levels[0].mins[0]).toBe(-127);
    expect(h.log).not.toContain("decode audio");
  });

  it("deletes a stored entry that does not decode and computes the peaks again", async () => {
    const h = harness();
    h.db.set("m", new Uint8Array([1, 2, 3, 4, 5]));
    h.store.request("m", info({ hasVideo: false }));
    await idle();
    expect(h.log).toContain("decode audio");
    expect(h.store.peaks("m")!.frames).toBe(2048);
    expect((h.db.get("m") as Uint8Array)[0]).toBe(0x53);
    expect(h.toasts).toEqual([]);
  });

  it("reports a failed job once, goes on, and runs a later request for that media again", async () => {
    let offline = true;
    const h = harness({
      open: async (id) => {
        if (offline && id === "bad") throw new Error("media bad is offline");
        return { size: 0, slice: () => ({ arrayBuffer: async () => new ArrayBuffer(0) }) };
      },
    });
    h.store.request("bad", info());
    h.store.request("good", info({ hasVideo: false }));
    await idle();
    expect(h.toasts).toEqual(["media bad is offline"]);
    expect(h.log).toContain("derived: background decode failed for bad: media bad is offline");
    expect(h.store.peaks("good")).not.toBeNull();
    offline = false;
    h.store.request("bad", info());
    await idle();
    expect(h.store.peaks("bad")).not.toBeNull();
    expect(h.store.strip("bad")).not.toBeNull();
  });

  it("logs media it cannot read without a toast: the bin marks them offline", async () => {
    const h = harness({
      open: async (id) => {
        throw new MediaUnavailableError(id, "offline");
      },
    });
    h.store.request("gone", info());
    await idle();
    expect(h.toasts).toEqual([]);
    expect(h.log).toContain("derived: background decode failed for gone: media gone is offline");
  });
});
