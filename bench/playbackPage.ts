// Page half of the playback benchmark: measurements run inside the browser on
// files the runner serves under /__files/.
import { MediaPool } from "../web/model/mediaPool";
import { SequenceDoc } from "../web/model/sequence";
import { demuxFile } from "../web/media/demux";
import { readSamples } from "../web/media/readSamples";
import { decodeAudioTrack, audioDataToPlanar, openPcmTrack } from "../web/playback/audioDecode";
import { AudioEngine } from "../web/playback/audioEngine";
import { PcmCache } from "../web/playback/pcmCache";
import { buildGopIndex } from "../web/playback/gop";
import { createPeaksBuilder, encodePeaks } from "../web/playback/peaks";
import { monitorCompositor, MonitorPlayer } from "../web/playback/player";
import { SourceManager } from "../web/playback/sourceManager";
import { Compositor } from "../web/playback/compositor";

async function fileOf(name: string) {
  const bytes = new Uint8Array(await (await fetch(`/__files/${name}`)).arrayBuffer());
  return { size: bytes.length, slice: (s: number, e: number) => ({ arrayBuffer: async () => bytes.slice(s, e).buffer }) };
}

/** Decodes samples [from, to) with a bare decoder, flushed, keeping the last `hold` frames open; ms. */
async function bareDecode(name: string, from: number, to: number, hold = 0): Promise<number> {
  const file = await fileOf(name);
  const video = (await demuxFile(file)).video!;
  const payloads = await readSamples(file, video.samples.slice(from, to));
  const t0 = performance.now();
  const open: VideoFrame[] = [];
  const decoder = new VideoDecoder({
    output: (f) => {
      open.push(f);
      while (open.length > hold) open.shift()!.close();
    },
    error: () => undefined,
  });
  decoder.configure({
    codec: video.codec,
    codedWidth: video.codedWidth,
    codedHeight: video.codedHeight,
    description: video.description,
    optimizeForLatency: true,
  });
  for (let i = from; i < to; i++) {
    const s = video.samples[i];
    decoder.decode(new EncodedVideoChunk({ type: s.isSync ? "key" : "delta", timestamp: Math.round(s.ctsUs), data: payloads[i - from] }));
    while (decoder.decodeQueueSize > 16) await new Promise((r) => setTimeout(r, 0));
  }
  await decoder.flush();
  decoder.close();
  const ms = performance.now() - t0;
  for (const f of open) f.close();
  return ms;
}

/** Bare and managed decodes of the whole file, alternated so that load on the machine hits both alike; medians. */
export async function throughput(name: string, rounds = 5) {
  const file = await fileOf(name);
  const total = (await demuxFile(file)).video!.samples.length;
  const bare: number[] = [];
  const managed: number[] = [];
  const holding: number[] = [];
  const again: number[] = [];
  // Warms the webview's decoder up, which its first use in a page pays for.
  await bareDecode(name, 0, 30);
  for (let r = 0; r < rounds; r++) {
    bare.push(await bareDecode(name, 0, total));
    // A bare loop that keeps as many frames open as a full 1080p cache (86).
    holding.push(await bareDecode(name, 0, total, 86));
    const m = new SourceManager({ open: async () => file });
    const s = await m.get("m");
    const t0 = performance.now();
    for (let f = 0; f < total; f++) await s.getFrame(f);
    managed.push(performance.now() - t0);
    // Again on the same source, whose decoder has already grown its frames to a full cache.
    const t1 = performance.now();
    for (let f = 0; f < total; f++) await s.getFrame(f);
    again.push(performance.now() - t1);
    m.dispose();
  }
  const median = (v: number[]) => [...v].sort((a, b) => a - b)[v.length >> 1];
  const ratios = bare.map((b, i) => b / managed[i]);
  return {
    frames: total,
    bareMs: median(bare),
    managedMs: median(managed),
    ratio: median(ratios),
    bareHoldingMs: median(holding),
    managedAgainMs: median(again),
    againRatio: median(bare.map((b, i) => b / again[i])),
    bare,
    managed,
    holding,
    again,
  };
}

export async function seeks(name: string, count: number) {
  const file = await fileOf(name);
  const video = (await demuxFile(file)).video!;
  const gops = buildGopIndex(video.samples);
  const longest = gops.reduce((a, g) => (g.length > a.length ? g : a));
  await bareDecode(name, 0, 30);
  const gopMs = await bareDecode(name, longest.firstChunk, longest.firstChunk + longest.length);
  const m = new SourceManager({ open: async () => file });
  const s = await m.get("m");
  let seed = 7;
  const rand = () => (seed = (seed * 1103515245 + 12345) % 2 ** 31) / 2 ** 31;
  const times: number[] = [];
  for (let i = 0; i < count; i++) {
    const f = Math.floor(rand() * video.samples.length);
    const t0 = performance.now();
    await s.getFrame(f);
    times.push(performance.now() - t0);
  }
  m.dispose();
  times.sort((a, b) => a - b);
  const p95 = times[Math.floor(0.95 * (times.length - 1))];
  return { gopMs, p95, ratio: p95 / gopMs };
}

/**
 * Plays the file for `seconds` with a grade. `cachedOnly` plays the first 80
 * frames after decoding them into the cache, so only drawing and showing
 * them is measured.
 */
export async function playback(
  name: string,
  seconds: number,
  shown = { width: 960, height: 540 },
  cachedOnly = false,
  atShownSize = false,
  output = { width: 1920, height: 1080 },
) {
  return (await preparePlayback(name, shown, cachedOnly, atShownSize, output)).play(seconds);
}

/**
 * Everything before the press of play: the file, the player and its first
 * picture on screen. `fixed` puts the canvas at the window's top left corner,
 * where a recording of the screen finds it; `sound` plays the file's sound
 * too, through the editor's audio engine, whose output then runs the clock.
 */
export async function preparePlayback(
  name: string,
  shown = { width: 960, height: 540 },
  cachedOnly = false,
  atShownSize = false,
  output = { width: 1920, height: 1080 },
  fixed = false,
  sound = false,
) {
  const file = await fileOf(name);
  const demux = await demuxFile(file);
  const v = demux.video!;
  const pool = new MediaPool();
  const frames = cachedOnly ? 80 : v.samples.length;
  pool.add({
    id: "m",
    info: {
      durationSec: demux.durationSec,
      hasVideo: true,
      hasAudio: sound,
      width: v.codedWidth,
      height: v.codedHeight,
      frameRate: { num: 30, den: 1 },
      isVfr: false,
      nbFrames: frames,
    },
    ptsTable: null,
  });
  const doc = new SequenceDoc({
    settings: {
      frameRate: { num: 30, den: 1 },
      width: output.width,
      height: output.height,
      startTcFrames: 0,
      dropFrame: false,
      audioSampleRate: 48000,
    },
    clips: [],
  });
  const track = doc.tracksOf("video")[0];
  doc.clips.push({
    id: "c",
    trackId: track.id,
    mediaId: "m",
    role: "video",
    recStart: 0,
    recDur: frames,
    srcIn: 0,
    linkedGroupId: null,
    gainDb: 0,
    opacity: 1,
    color: { exposure: 0.3, contrast: 1.1, saturation: 1.2, temperature: 10, tint: 0 },
    transform: null,
    keyframes: null,
    speed: null,
    label: "",
  });
  if (sound) {
    const audioTrack = doc.tracksOf("audio")[0];
    doc.clips.push({ ...doc.clips[0], id: "a", trackId: audioTrack.id, role: "audio", color: null });
  }
  const audio = sound ? new AudioEngine(new PcmCache({ open: async () => file, openTrack: (bytes) => openPcmTrack(bytes) })) : null;
  // Shown the way the program monitor shows it: scaled into its panel.
  const canvas = document.createElement("canvas");
  canvas.style.cssText = `width:${shown.width}px;height:${shown.height}px${fixed ? ";position:fixed;left:0;top:0" : ""}`;
  document.body.append(canvas);
  const drawn = new Set<number>();
  const renderMs: number[] = [];
  let current = 0;
  const sources = new SourceManager({ open: async () => file }, { previewLimit: () => output });
  const frameMs: number[] = [];
  const prepareMs: number[] = [];
  const timed = {
    prewarm: (id: string) => sources.prewarm(id),
    get: async (id: string) => {
      const src = await sources.get(id);
      return {
        totalFrames: src.totalFrames,
        width: src.width,
        height: src.height,
        release: (img: Parameters<typeof src.release>[0]) => src.release(img),
        readAhead: (first: number, last: number) => src.readAhead(first, last),
        getFrame: async (f: number, o?: Parameters<typeof src.getFrame>[1]) => {
          const t = performance.now();
          const img = await src.getFrame(f, o);
          if (!o?.prefetch) frameMs.push(performance.now() - t);
          return img;
        },
      };
    },
  };
  const player = new MonitorPlayer({
    canvas,
    sources: timed,
    getDoc: () => doc,
    getPool: () => pool,
    rotationOf: () => 0,
    onFrame: (f) => void (current = f),
    audio: audio
      ? {
          start: (d, p, f) => audio.start(d, p, f),
          stop: () => audio.stop(),
          prepare: (d, p, f) => audio.prepare(d, p, f),
        }
      : undefined,
    compositorFactory: (c) => {
      const real = monitorCompositor(c as HTMLCanvasElement);
      return {
        // atShownSize: what drawing at the size the canvas is shown would give (not what the monitor does).
        resize: (w, h) => (atShownSize ? real.resize(shown.width, shown.height) : real.resize(w, h)),
        prepare: async (l) => {
          const t = performance.now();
          await real.prepare(l);
          prepareMs.push(performance.now() - t);
        },
        render: (l, o) => {
          const t = performance.now();
          real.render(l, o);
          renderMs.push(performance.now() - t);
          drawn.add(current);
        },
        dispose: () => real.dispose(),
      };
    },
  });
  if (cachedOnly) {
    const src = await sources.get("m");
    for (let f = 0; f < frames; f++) await src.getFrame(f);
  }
  // Played from a first picture on screen, as a monitor that shows one: a new
  // page's canvas, decoder and shaders are made by then, not while it plays.
  player.seek(0);
  for (const until = performance.now() + 20_000; drawn.size === 0 && performance.now() < until;)
    await new Promise((r) => setTimeout(r, 50));
  await new Promise((r) => setTimeout(r, 500));
  return { play: (seconds: number) => played(seconds) };

  async function played(seconds: number) {
    drawn.clear();
    // Display-frame gaps while playing: how often the page gets to run at all.
    const rafGaps: number[] = [];
    let lastRaf = performance.now();
    let rafOn = true;
    const onRaf = () => {
      const t = performance.now();
      rafGaps.push(t - lastRaf);
      lastRaf = t;
      if (rafOn) requestAnimationFrame(onRaf);
    };
    requestAnimationFrame(onRaf);
    player.play(1);
    await new Promise((r) => setTimeout(r, seconds * 1000));
    const reached = current;
    rafOn = false;
    player.dispose();
    audio?.dispose();
    sources.dispose();
    // A canvas left in the page would be composited with every later frame.
    canvas.remove();
    const p = (v: number[], q: number) => Math.round(([...v].sort((a, b) => a - b)[Math.floor(q * (v.length - 1))] ?? 0) * 10) / 10;
    const spread = (v: number[]) => ({ p50: p(v, 0.5), p90: p(v, 0.9), max: p(v, 1) });
    return {
      expected: reached,
      drawn: drawn.size,
      dropRate: 1 - drawn.size / Math.max(1, reached),
      renders: renderMs.length,
      renderMs: spread(renderMs),
      frameMs: spread(frameMs),
      prepareMs: spread(prepareMs),
      rafMs: spread(rafGaps),
    };
  }
}

export async function hourPeaks(name: string, budget: number) {
  const file = await fileOf(name);
  const heap = () => (performance as unknown as { memory?: { usedJSHeapSize: number } }).memory?.usedJSHeapSize ?? 0;
  const base = heap();
  let peak = 0;
  let builder: ReturnType<typeof createPeaksBuilder> | null = null;
  const t0 = performance.now();
  await decodeAudioTrack(file, (d) => {
    builder ??= createPeaksBuilder(d.sampleRate, d.numberOfChannels);
    builder.push(audioDataToPlanar(d));
    d.close();
    peak = Math.max(peak, heap() - base);
  });
  const peaks = builder!.finish();
  return {
    ms: performance.now() - t0,
    levels: peaks.levels.length,
    bytes: encodePeaks(peaks).length,
    heapGrowth: peak,
    withinBudget: peak <= budget - file.size,
  };
}

/** Where a composited 1080p frame's time goes: upload alone, and the whole render. */
export async function compositeCost(name: string) {
  const file = await fileOf(name);
  const video = (await demuxFile(file)).video!;
  const payloads = await readSamples(file, video.samples.slice(0, 1));
  const frame = await new Promise<VideoFrame>((resolve, reject) => {
    const d = new VideoDecoder({ output: resolve, error: reject });
    d.configure({ codec: video.codec, codedWidth: video.codedWidth, codedHeight: video.codedHeight, description: video.description });
    d.decode(new EncodedVideoChunk({ type: "key", timestamp: 0, data: payloads[0] }));
    void d.flush();
  });
  const canvas = document.createElement("canvas");
  canvas.width = 1920;
  canvas.height = 1080;
  const gl = canvas.getContext("webgl2")!;
  const tex = gl.createTexture();
  gl.bindTexture(gl.TEXTURE_2D, tex);
  const time = (n: number, run: () => void) => {
    const t0 = performance.now();
    for (let i = 0; i < n; i++) run();
    gl.readPixels(0, 0, 1, 1, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(4));
    return (performance.now() - t0) / n;
  };
  const upload = time(5, () => gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, frame));
  const bitmap = await createImageBitmap(frame);
  const uploadBitmap = time(5, () => gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, bitmap));
  const clear = time(5, () => gl.clear(gl.COLOR_BUFFER_BIT));
  const renderer = gl.getParameter(gl.RENDERER);
  const t1 = performance.now();
  for (let i = 0; i < 5; i++) (await createImageBitmap(frame)).close();
  const makeBitmap = (performance.now() - t1) / 5;
  const format = frame.format;
  const planes = new Uint8Array(frame.allocationSize());
  const t2 = performance.now();
  for (let i = 0; i < 5; i++) await frame.copyTo(planes);
  const copyTo = (performance.now() - t2) / 5;
  gl.pixelStorei(gl.UNPACK_ALIGNMENT, 1);
  const w = frame.codedWidth;
  const h = frame.codedHeight;
  const planeUpload = time(5, () => {
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.R8, w, h, 0, gl.RED, gl.UNSIGNED_BYTE, planes.subarray(0, w * h));
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.R8, w / 2, h / 2, 0, gl.RED, gl.UNSIGNED_BYTE, planes.subarray(w * h, w * h * 1.25));
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.R8, w / 2, h / 2, 0, gl.RED, gl.UNSIGNED_BYTE, planes.subarray(w * h * 1.25, w * h * 1.5));
  });
  const target = document.createElement("canvas");
  const comp = new Compositor(target);
  comp.resize(1920, 1080);
  const layer = {
    frame,
    width: 1920,
    height: 1080,
    rotation: 0,
    opacity: 1,
    color: { exposure: 0.3, contrast: 1.1, saturation: 1.2, temperature: 10, tint: 0 },
  };
  const timeRender = async (n: number, prepared: boolean) => {
    const t0 = performance.now();
    for (let i = 0; i < n; i++) {
      if (prepared) await comp.prepare([layer]);
      comp.render([layer], { fit: "letterbox" });
      comp.readPixels();
    }
    return (performance.now() - t0) / n;
  };
  const renderPlain = await timeRender(3, false);
  const renderPrepared = await timeRender(3, true);
  comp.dispose();
  // The monitor's own compositor: a prepared frame's upload and grade until the GPU is done (one pixel read back).
  const shown = document.createElement("canvas");
  const mon = monitorCompositor(shown);
  mon.resize(1920, 1080);
  const monGl = shown.getContext("webgl2")!;
  await mon.prepare([layer]);
  const drawDone = (n: number, color: typeof layer.color | null) => {
    const t0 = performance.now();
    for (let i = 0; i < n; i++) {
      mon.render([{ ...layer, color }], { fit: "letterbox" });
      monGl.readPixels(0, 0, 1, 1, monGl.RGBA, monGl.UNSIGNED_BYTE, new Uint8Array(4));
    }
    return (performance.now() - t0) / n;
  };
  drawDone(2, layer.color);
  const gradedDraw = drawDone(10, layer.color);
  const clearOnly = (() => {
    const t0 = performance.now();
    for (let i = 0; i < 10; i++) {
      mon.render([], { fit: "letterbox" });
      monGl.readPixels(0, 0, 1, 1, monGl.RGBA, monGl.UNSIGNED_BYTE, new Uint8Array(4));
    }
    return (performance.now() - t0) / 10;
  })();
  mon.dispose();
  frame.close();
  return {
    upload,
    uploadBitmap,
    makeBitmap,
    clear,
    renderer,
    format,
    copyTo,
    planeUpload,
    renderPlain,
    renderPrepared,
    gradedDraw,
    clearOnly,
  };
}

/** Sequential reads through one source, and a bare loop, with the decoder's calls timed: where the managed loop loses time. */
export async function decodeTrace(name: string, hold = 0) {
  (globalThis as { __hold?: number }).__hold = hold;
  const { openFrameSource, webDecoderPlatform } = await import("../web/playback/frameSource");
  const file = await fileOf(name);
  const web = webDecoderPlatform();
  const traced = () => {
    const t0 = performance.now();
    const events: [string, number][] = [];
    const platform = {
      ...web,
      createDecoder(init: VideoDecoderInit) {
        const d = web.createDecoder({ ...init, output: (f) => (events.push(["out", performance.now() - t0]), init.output(f)) });
        const decode = d.decode.bind(d);
        const flush = d.flush.bind(d);
        d.decode = (c) => (events.push(["in", performance.now() - t0]), decode(c));
        d.flush = async () => {
          events.push(["flush", performance.now() - t0]);
          await flush();
          events.push(["flushed", performance.now() - t0]);
        };
        return d;
      },
    };
    const summary = () => {
      // Time with nothing in the decoder, time with at most 2 chunks in it, and the flushes.
      let pending = 0;
      let idle = 0;
      let thin = 0;
      let flushMs = 0;
      let flushes = 0;
      for (let i = 0; i < events.length - 1; i++) {
        const [kind, t] = events[i];
        if (kind === "in") pending++;
        if (kind === "out") pending--;
        if (kind === "flush") (flushes++, (flushMs += events[i + 1][1] - t));
        const dt = events[i + 1][1] - t;
        if (pending <= 0) idle += dt;
        if (pending <= 2) thin += dt;
      }
      const outs = events.filter((e) => e[0] === "out").map((e) => Math.round(e[1] - events[0][1]));
      return {
        at100: outs[99],
        at200: outs[199],
        ms: Math.round(events[events.length - 1][1] - events[0][1]),
        idle: Math.round(idle),
        thin: Math.round(thin),
        flushes,
        flushMs: Math.round(flushMs),
      };
    };
    return { platform, summary };
  };
  const video = (await demuxFile(file)).video!;
  const payloads = await readSamples(file, video.samples);
  const bare = traced();
  const holding = Number(new URLSearchParams(location.search).get("hold") ?? (globalThis as { __hold?: number }).__hold ?? 0);
  const kept: VideoFrame[] = [];
  {
    let frames = 0;
    await new Promise<void>((done) => {
      const d = bare.platform.createDecoder({
        output: (f) => {
          kept.push(f);
          while (kept.length > holding) kept.shift()!.close();
          if (++frames === video.samples.length) done();
        },
        error: () => done(),
      });
      d.configure({
        codec: video.codec,
        codedWidth: video.codedWidth,
        codedHeight: video.codedHeight,
        description: video.description,
        optimizeForLatency: true,
      });
      void (async () => {
        for (let i = 0; i < video.samples.length; i++) {
          const s = video.samples[i];
          d.decode(new EncodedVideoChunk({ type: s.isSync ? "key" : "delta", timestamp: Math.round(s.ctsUs), data: payloads[i] }));
          while (d.decodeQueueSize > 16) await new Promise((r) => setTimeout(r, 0));
        }
        await d.flush();
        d.close();
      })();
    });
  }
  for (const f of kept) f.close();
  const managed = traced();
  const s = await openFrameSource(file, { platform: managed.platform });
  const waits: number[] = [];
  for (let f = 0; f < s.totalFrames; f++) {
    const t = performance.now();
    await s.getFrame(f);
    waits.push(performance.now() - t);
  }
  s.close();
  return {
    bare: bare.summary(),
    managed: managed.summary(),
    slowestWaits: waits
      .map((w, f) => [f, Math.round(w)])
      .sort((a, b) => b[1] - a[1])
      .slice(0, 12),
  };
}

/** Display-frame cadence with a WebGL canvas of each size cleared every frame (presentation cost alone). */
export async function presentCost() {
  const cadence = async (draw: (() => void) | null, ms = 2000) => {
    const gaps: number[] = [];
    let last = performance.now();
    const end = last + ms;
    await new Promise<void>((done) => {
      const step = () => {
        const t = performance.now();
        gaps.push(t - last);
        last = t;
        draw?.();
        if (t < end) requestAnimationFrame(step);
        else done();
      };
      requestAnimationFrame(step);
    });
    gaps.sort((a, b) => a - b);
    return Math.round(gaps[gaps.length >> 1] * 10) / 10;
  };
  const out: Record<string, number> = { empty: await cadence(null) };
  for (const [w, h, css, antialias] of [
    [1920, 1080, "", true],
    [1920, 1080, "width:960px;height:540px", true],
    [1920, 1080, "width:960px;height:540px", false],
    [960, 540, "width:960px;height:540px", true],
    [640, 360, "", true],
  ] as const) {
    const canvas = document.createElement("canvas");
    canvas.width = w;
    canvas.height = h;
    canvas.style.cssText = css;
    document.body.append(canvas);
    const gl = canvas.getContext("webgl2", { alpha: false, desynchronized: true, antialias })!;
    let k = 0;
    out[`${w}x${h}${css ? " shown 960x540" : ""}${antialias ? "" : " no antialias"}`] = await cadence(() => {
      gl.clearColor((k++ % 10) / 10, 0, 0, 1);
      gl.clear(gl.COLOR_BUFFER_BIT);
    });
    canvas.remove();
  }
  return out;
}

/** How long the page's thread goes without running a timer while a bare loop decodes the whole file. */
export async function mainThreadDuringDecode(name: string) {
  const file = await fileOf(name);
  const total = (await demuxFile(file)).video!.samples.length;
  const gaps: number[] = [];
  let last = performance.now();
  const timer = setInterval(() => {
    const t = performance.now();
    gaps.push(t - last);
    last = t;
  }, 2);
  const idle = await new Promise<number[]>((r) => setTimeout(() => r(gaps.splice(0)), 1000));
  const ms = await bareDecode(name, 0, total);
  clearInterval(timer);
  const stat = (v: number[]) => {
    const s = [...v].sort((a, b) => a - b);
    return {
      p50: Math.round(s[s.length >> 1] * 10) / 10,
      p99: Math.round(s[Math.floor(s.length * 0.99)]),
      max: Math.round(s[s.length - 1]),
    };
  };
  return { decodeMs: Math.round(ms), idle: stat(idle), decoding: stat(gaps) };
}

/**
 * A two-hour file's sound: the decoded sound the cache holds while playing it
 * from 1:59:00 for `seconds`, and the time from a seek to the first sound
 * heard behind the engine (a seek into a piece not yet decoded, the same seek
 * again from the cache, and one decode of the whole track, which is what the
 * first sound waited for when the cache kept whole tracks).
 */
export async function longAudio(name: string, budget: number, seconds: number, whole: boolean) {
  const { PcmCache } = await import("../web/playback/pcmCache");
  const { openPcmTrack } = await import("../web/playback/audioDecode");
  const { AudioEngine } = await import("../web/playback/audioEngine");
  const file = await fileOf(name);
  const cache = new PcmCache({ open: async () => file, openTrack: openPcmTrack, maxBytes: budget });
  const durationSec = 7200;
  const pool = new MediaPool();
  pool.add({
    id: "l",
    info: {
      durationSec,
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
  const doc = new SequenceDoc({
    settings: { frameRate: { num: 25, den: 1 }, width: 1920, height: 1080, startTcFrames: 0, dropFrame: false, audioSampleRate: 48000 },
    clips: [],
  });
  const audioTrack = doc.tracksOf("audio")[0];
  doc.clips.push({
    id: "a",
    trackId: audioTrack.id,
    mediaId: "l",
    role: "audio",
    recStart: 0,
    recDur: durationSec * 25,
    srcIn: 0,
    linkedGroupId: null,
    gainDb: 0,
    opacity: 1,
    color: null,
    transform: null,
    keyframes: null,
    speed: null,
    label: "",
  });
  // The first sample above silence behind the engine's master, in context time.
  let heardAt: number | null = null;
  let listenFrom = 0;
  // What was heard right after the first sound of the first seek: the share of its power at 15 kHz.
  const heard: Float32Array[] = [];
  let ctx: AudioContext | null = null;
  const engine = new AudioEngine(cache, () => {
    const c = new AudioContext({ sampleRate: 48000 });
    const tap = c.createScriptProcessor(1024, 2, 2);
    tap.onaudioprocess = (e) => {
      if (e.playbackTime < listenFrom) return;
      const data = e.inputBuffer.getChannelData(0);
      if (heardAt !== null) {
        if (heard.length < 24) heard.push(new Float32Array(data));
        return;
      }
      const i = data.findIndex((v) => Math.abs(v) > 1e-3);
      if (i >= 0) heardAt = e.playbackTime + i / c.sampleRate;
    };
    tap.connect(c.destination);
    Object.defineProperty(c, "destination", { value: tap });
    ctx = c;
    return c;
  });
  const t0 = performance.now();
  await cache.load("l");
  const openMs = performance.now() - t0;
  let most = 0;
  const watch = setInterval(() => (most = Math.max(most, cache.cachedBytes())), 20);
  const seekToSound = async (frame: number) => {
    // Blocks of an earlier playback still on their way out are not this seek's sound.
    engine.stop();
    await new Promise((r) => setTimeout(r, 300));
    heardAt = null;
    engine.start(doc, pool, frame);
    const c = ctx!;
    const at = c.currentTime;
    listenFrom = at;
    const wall = performance.now();
    while (heardAt === null && performance.now() - wall < 5000) await new Promise((r) => setTimeout(r, 5));
    return heardAt === null ? null : Math.round(((heardAt as number) - at) * 1000);
  };
  // The audio output started once, as after a first play: a silent stretch.
  engine.start(doc, pool, 30 * 60 * 25);
  await new Promise((r) => setTimeout(r, 500));
  const from = 119 * 60 * 25;
  const cold = await seekToSound(from);
  await new Promise((r) => setTimeout(r, seconds * 1000));
  const toneShare = goertzelShare(heard.slice(2), 48000, 15000);
  const playedFrames = cache.cachedBytes();
  engine.stop();
  const warm = await seekToSound(from);
  // A seek a minute back, again into a piece not decoded yet.
  const coldAgain = await seekToSound(118 * 60 * 25 + 10 * 25);
  engine.stop();
  clearInterval(watch);
  engine.dispose();
  let wholeMs: number | null = null;
  if (whole) {
    const t1 = performance.now();
    await decodeAudioTrack(file, (d) => d.close());
    wholeMs = Math.round(performance.now() - t1);
  }
  return {
    openMs: Math.round(openMs),
    seekToSoundMs: { cold, warm, coldAgain },
    toneShareAt15kHz: Math.round(toneShare * 1000) / 1000,
    pcmBytesWhilePlaying: { most, afterPlaying: playedFrames, budget, wholeTrackAtFullRate: 7200 * 48000 * 2 * 4 },
    wholeTrackDecodeMs: wholeMs,
  };
}

function goertzelShare(blocks: Float32Array[], rate: number, hz: number): number {
  const coeff = 2 * Math.cos((2 * Math.PI * hz) / rate);
  let s1 = 0;
  let s2 = 0;
  let total = 0;
  let n = 0;
  for (const b of blocks) {
    for (const x of b) {
      const s0 = x + coeff * s1 - s2;
      s2 = s1;
      s1 = s0;
      total += x * x;
      n++;
    }
  }
  const power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
  return total > 0 ? (2 * power) / (n * total) : 0;
}
