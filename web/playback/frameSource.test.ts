import { describe, expect, it } from "vitest";
import { FrameSource, openFrameSource, videoDecodeIssue } from "./frameSource";
import { SourceManager } from "./sourceManager";
import { fakePlatform, fakeVideo, zeroBytes, type FakeImage } from "./testing/fakeDecoder";

function source(count = 90, gop = 30, opts: Parameters<typeof fakePlatform>[0] = {}) {
  const fake = fakePlatform(opts);
  const s = new FrameSource(zeroBytes(count * 10), fakeVideo(count, gop), false, fake.platform);
  return { s, ...fake };
}
const frameOf = (img: unknown) => Math.round(((img as FakeImage).timestamp * 30) / 1e6);

describe("FrameSource.getFrame", () => {
  it("answers null outside 0..totalFrames−1 and for a fractional frame without decoding", async () => {
    const { s, log } = source();
    for (const f of [-1, 90, 5.5, Number.NaN]) expect(await s.getFrame(f)).toBeNull();
    expect(log.decoders).toBe(0);
  });

  it("decodes the exact frame through B-frame reordering and serves the next from the cache", async () => {
    const { s, log } = source();
    expect(frameOf(await s.getFrame(5))).toBe(5);
    // A seek asks for 21 frames from the requested one, all fed from the key frame.
    expect(log.fed[0]).toEqual({ timestamp: 0, type: "key" });
    const fed = log.fed.length;
    expect(frameOf(await s.getFrame(6))).toBe(6);
    expect(log.fed.length).toBe(fed);
  });

  it("continues the decoder's run for the next window instead of restarting at the key frame", async () => {
    const { s, log } = source(90, 90);
    await s.getFrame(0);
    const fed = log.fed.length;
    await s.getFrame(40);
    const again = log.fed.slice(fed);
    expect(again.length).toBeGreaterThan(0);
    expect(again.some((c) => c.type === "key")).toBe(false);
    expect(frameOf(s.cache.get(40))).toBe(40);
  });

  it("reads sequentially GOP by GOP: each flushed at its end, the next started at its key frame, every sample fed once", async () => {
    const { s, log } = source(150, 30, { reorder: 3 });
    const firstFed: { timestamp: number; type: string }[] = [];
    for (let f = 0; f < 150; f++) {
      const before = log.fed.length;
      expect(frameOf(await s.getFrame(f))).toBe(f);
      if (f % 30 === 0) firstFed.push(log.fed[before]);
      // Nothing of a later GOP is fed before a request reaches it.
      expect(Math.max(...log.fed.map((c) => frameOf(c)))).toBeLessThan(Math.floor(f / 30) * 30 + 30);
    }
    expect(firstFed).toEqual([0, 30, 60, 90, 120].map((f) => ({ timestamp: Math.round((f * 1e6) / 30), type: "key" })));
    expect([log.flushes, log.fed.length, log.decoders]).toEqual([5, 150, 1]);
  });

  it("continues a run in the same GOP only: the next GOP starts at its key frame", async () => {
    const { s, log } = source(90, 30);
    await s.getFrame(0);
    const fed = log.fed.length;
    await s.getFrame(30);
    expect(log.fed[fed]).toEqual({ timestamp: Math.round((30 * 1e6) / 30), type: "key" });
  });

  it("caches the frames a decoder emits after its run ended, and the next run goes on after them", async () => {
    // The decoder works on its own thread: pictures of samples it took come out after the run.
    const { s, log } = source(90, 30, { latency: 4 });
    await s.getFrame(0);
    const fed = log.fed.length;
    await new Promise((r) => setTimeout(r, 40));
    const late = log.images.filter((i) => frameOf(i) > 20);
    expect(late.length).toBeGreaterThan(0);
    expect(late.every((i) => !i.closed && s.cache.get(frameOf(i)) === (i as unknown))).toBe(true);
    const next = Math.max(...late.map(frameOf)) + 1;
    expect(frameOf(await s.getFrame(next))).toBe(next);
    // Fed on from where the first run stopped: nothing twice, no key frame again.
    expect(log.fed.slice(fed).map((c) => c.type)).not.toContain("key");
    expect(new Set(log.fed.map((c) => c.timestamp)).size).toBe(log.fed.length);
    s.close();
    expect(log.images.every((i) => i.closed)).toBe(true);
  });

  it("plays through GOPs as the monitor asks, a prefetch 12 ahead each frame, feeding every sample once", async () => {
    const { s, log } = source(90, 30, { latency: 4 });
    for (let f = 0; f < 90; f++) {
      const img = await s.getFrame(f, { pin: true });
      expect(frameOf(img)).toBe(f);
      s.release(img!);
      void s.getFrame(Math.min(89, f + 12), { prefetch: true });
      // The next display frame.
      await new Promise((r) => setTimeout(r, 6));
    }
    expect([log.fed.length, log.fed.filter((c) => c.type === "key").length]).toEqual([90, 3]);
  });

  it("plays behind a clock that runs ahead of a slow decoder without decoding a GOP twice", async () => {
    // The clock moves a frame every 4 ms, the decoder takes 10 ms a picture: the
    // monitor draws whatever frame the clock is at, and prefetches 12 ahead of it.
    const { s, log } = source(150, 30, { latency: 10 });
    const start = performance.now();
    const clock = () => Math.min(149, Math.floor((performance.now() - start) / 4));
    const drawn: number[] = [];
    for (let f = clock(); drawn.at(-1) !== 149; f = clock()) {
      if (f === drawn.at(-1)) {
        await new Promise((r) => setTimeout(r, 2));
        continue;
      }
      const img = await s.getFrame(f, { pin: true });
      expect(frameOf(img)).toBe(f);
      s.release(img!);
      drawn.push(f);
      if (f + 12 <= 149) void s.getFrame(f + 12, { prefetch: true });
    }
    expect(drawn.length).toBeLessThan(150);
    const fedTwice = log.fed.length - new Set(log.fed.map((c) => c.timestamp)).size;
    expect([fedTwice, log.fed.filter((c) => c.type === "key").length]).toEqual([0, 5]);
  });

  it.each([
    ["a backward read", 59, -1],
    ["a seek", 55, 1],
  ])("flushes %s that reaches its GOP's end, feeding nothing of the next GOP", async (_, frame, dir) => {
    const { s, log } = source(90, 30);
    expect(frameOf(await s.getFrame(frame, { dir }))).toBe(frame);
    expect(log.flushes).toBe(1);
    expect(log.fed.some((c) => c.timestamp >= Math.round(60e6 / 30))).toBe(false);
  });

  it.each([
    [24, false],
    [25, true],
  ])("a request %i frames from the anchor is a seek: %s", async (jump, seek) => {
    const { s, log } = source(300, 300);
    await s.getFrame(50);
    const lastFed = () => frameOf({ timestamp: log.fed[log.fed.length - 1].timestamp });
    // The first request is a seek: 21 wanted frames, two more held back by the decoder.
    expect(lastFed()).toBeLessThan(75);
    await s.getFrame(50 + jump);
    // A seek asks for 21 frames; a play request for the capacity less 3 (86 − 3).
    expect(lastFed()).toBe(seek ? 50 + jump + 20 + 2 : 50 + jump + 82 + 2);
  });

  it("lets a second request for the same GOP wait for the first decode", async () => {
    const { s, log } = source();
    const [a, b] = await Promise.all([s.getFrame(2), s.getFrame(4)]);
    expect([frameOf(a), frameOf(b)]).toEqual([2, 4]);
    expect(log.fed.filter((c) => c.type === "key").length).toBe(1);
  });

  it("does not decode a prefetch whose GOP is longer than the free room", async () => {
    const { s, log } = source(200, 100);
    expect(await s.getFrame(150, { prefetch: true })).toBeNull();
    expect(log.fed.length).toBe(0);
  });

  it("plays backwards from the requested frame down, above the cached run", async () => {
    const { s } = source();
    await s.getFrame(29, { dir: -1 });
    expect([s.cache.has(29), s.cache.has(6), s.cache.has(5)]).toEqual([true, true, false]);
  });

  it("fails with the decoder's error, closes what it made, and starts afresh next time", async () => {
    const { s, log, state } = source(90, 30, { failAt: Math.round(3e6 / 30) });
    await expect(s.getFrame(0)).rejects.toThrow("corrupt sample");
    expect(log.images.every((i) => i.closed)).toBe(true);
    state.failAt = null;
    expect(frameOf(await s.getFrame(0))).toBe(0);
    expect(log.decoders).toBe(2);
  });

  it("answers null after close and closes images of a decode that finishes afterwards", async () => {
    const { s, log } = source();
    const pending = s.getFrame(10);
    s.close();
    expect(await pending).toBeNull();
    expect(await s.getFrame(1)).toBeNull();
    expect(log.images.every((i) => i.closed)).toBe(true);
  });

  it("hands a drawing request its frame as it comes out, and keeps it open through a later decoder error", async () => {
    const { s } = source(90, 30, { failAt: Math.round(12e6 / 30) });
    const img = (await s.getFrame(0, { pin: true })) as unknown as FakeImage;
    expect(frameOf(img)).toBe(0);
    // The window behind it is still decoding, and then fails past the frame.
    expect(s.cache.has(0)).toBe(false);
    await expect(s.getFrame(1)).rejects.toThrow("corrupt sample");
    expect(img.closed).toBe(false);
    s.release(img as never);
    expect(img.closed).toBe(true);
  });

  it("leaves nothing waiting for a drawing request's frame when its decode fails first", async () => {
    const { s, log, state } = source(90, 30, { failAt: Math.round(3e6 / 30) });
    await expect(s.getFrame(5, { pin: true })).rejects.toThrow("corrupt sample");
    state.failAt = null;
    const img = await s.getFrame(5, { pin: true });
    s.release(img!);
    s.close();
    expect(log.images.every((i) => i.closed)).toBe(true);
  });

  it("gives a drawing request a frame a running prefetch emits, before the prefetch ends", async () => {
    const { s } = source(90, 30);
    await s.getFrame(0);
    let prefetched = false;
    const pre = s.getFrame(21, { prefetch: true }).then(() => (prefetched = true));
    const img = await s.getFrame(21, { pin: true });
    expect([frameOf(img), prefetched]).toEqual([21, false]);
    await pre;
    expect(s.cache.get(21)).toBe(img);
    s.release(img!);
  });

  it("keeps a pinned image open through eviction until released", async () => {
    const { s } = source(300, 300);
    const img = (await s.getFrame(0, { pin: true })) as unknown as FakeImage;
    await s.getFrame(200);
    await s.getFrame(260);
    expect(s.cache.has(0)).toBe(false);
    expect(img.closed).toBe(false);
    s.release(img as never);
    expect(img.closed).toBe(true);
  });
});

describe("FrameSource.readAhead", () => {
  // 90 frames of 10 bytes, one GOP every 30; each slice is one read through the shell.
  function counted() {
    const fake = fakePlatform();
    const file = zeroBytes(900);
    const reads: [number, number][] = [];
    const s = new FrameSource(
      { size: file.size, slice: (a: number, b: number) => (reads.push([a, b]), file.slice(a, b)) },
      fakeVideo(90, 30),
      false,
      fake.platform,
    );
    return { s, reads, log: fake.log };
  }

  it("reads the GOPs of a stretch in one read without decoding, and a play through them reads nothing more", async () => {
    const { s, reads, log } = counted();
    await s.readAhead(5, 40);
    expect([reads, log.decoders]).toEqual([[[0, 600]], 0]);
    for (let f = 5; f < 60; f++) expect(frameOf(await s.getFrame(f))).toBe(f);
    expect(reads).toEqual([[0, 600]]);
    await s.getFrame(60);
    expect(reads.at(-1)).toEqual([600, 900]);
  });

  it("keeps within its byte budget, nearest GOP first, and reads only the GOPs it does not hold", async () => {
    const { s, reads } = counted();
    await s.readAhead(0, 89, 350);
    expect(reads).toEqual([[0, 300]]);
    await s.getFrame(30);
    expect(reads.at(-1)).toEqual([300, 600]);
    await s.readAhead(0, 89);
    expect(reads.slice(2)).toEqual([[600, 900]]);
  });
});

describe("SourceManager", () => {
  const fakeSource = (id: string, closed: string[]) => ({ id, close: () => closed.push(id) }) as unknown as FrameSource;

  it("closes the least recently used beyond its limit and reopens on demand", async () => {
    const closed: string[] = [];
    let opens = 0;
    const m = new SourceManager(
      { open: async (id) => ({ id, size: 0, slice: () => ({ arrayBuffer: async () => new ArrayBuffer(0) }) }) as never },
      { maxOpen: 8, openFrameSourceFn: async (bytes) => (opens++, fakeSource((bytes as unknown as { id: string }).id, closed)) },
    );
    for (let i = 0; i < 8; i++) await m.get(`m${i}`);
    await m.get("m0");
    await m.get("m8");
    expect(closed).toEqual(["m1"]);
    expect(m.openCount()).toBe(8);
    await m.get("m1");
    expect(opens).toBe(10);
    const [a, b] = [m.get("x"), m.get("x")];
    expect(await a).toBe(await b);
    expect(opens).toBe(11);
  });

  it("does not remember a failure, and refuses every get after dispose", async () => {
    let fail = true;
    const closed: string[] = [];
    let release: () => void = () => undefined;
    const m = new SourceManager(
      {
        open: async (id) => {
          if (id === "slow") await new Promise<void>((r) => (release = r));
          else if (fail) throw new Error("media a is offline");
          return {} as never;
        },
      },
      { openFrameSourceFn: async () => fakeSource("s", closed) },
    );
    await expect(m.get("a")).rejects.toThrow("media a is offline");
    fail = false;
    await expect(m.get("a")).resolves.toBeDefined();
    m.prewarm("b");
    const slow = m.get("slow");
    m.dispose();
    release();
    await expect(slow).rejects.toThrow("SourceManager is disposed");
    await expect(m.get("a")).rejects.toThrow("SourceManager is disposed");
    expect(closed.length).toBe(3);
  });
});

describe("opening a real file", () => {
  it("reads the track, refuses no video and an unsupported configuration with their texts", async () => {
    const { fileSource, makeFixtures } = await import("../media/testing/fixtures");
    const paths = await makeFixtures(["h264-bframes.mp4", "audio-only.m4a"]);
    const ok = fakePlatform();
    const s = await openFrameSource(fileSource(paths["h264-bframes.mp4"]), { platform: ok.platform });
    expect([s.width, s.height, s.totalFrames, Math.round(s.fps), s.frameTimes[0], s.hasAudio]).toEqual([160, 90, 25, 25, 0, false]);
    expect(s.config.optimizeForLatency).toBe(true);
    await expect(openFrameSource(fileSource(paths["audio-only.m4a"]), { platform: ok.platform })).rejects.toThrow(
      "input has no video track",
    );
    const refused = fakePlatform({ supported: false }).platform;
    const issue = await videoDecodeIssue(fileSource(paths["h264-bframes.mp4"]), refused);
    expect(issue).toMatch(/^this device can't decode avc1\.[0-9a-f]{6} video \(160x90\)$/);
    await expect(openFrameSource(fileSource(paths["h264-bframes.mp4"]), { platform: refused })).rejects.toThrow(issue!);
    expect(await videoDecodeIssue(fileSource(paths["audio-only.m4a"]), refused)).toBeNull();
    expect(await videoDecodeIssue(fileSource(paths["h264-bframes.mp4"]), ok.platform)).toBeNull();
  });
});
