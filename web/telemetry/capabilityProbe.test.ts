import { describe, expect, it } from "vitest";
import { classifyEngine, probeCapabilities, type ProbeGlobals } from "./capabilityProbe";

describe("classifyEngine", () => {
  it.each([
    ["Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/18.0 Safari/605.1.15", "webkit"],
    ["Mozilla/5.0 (Windows NT 10.0) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/140.0 Safari/537.36", "chromium"],
    ["Mozilla/5.0 AppleWebKit/537.36 Edg/140.0", "chromium"],
    ["Mozilla/5.0 AppleWebKit/537.36 Chromium/1 Firefox/130", "gecko"],
    ["Mozilla/5.0 (X11; Linux x86_64; rv:130.0) Gecko/20100101 FIREFOX/130.0", "gecko"],
    ["Mozilla/5.0 Edge/1 AppleWebKit", "webkit"],
    ["curl/8", "unknown"],
  ])("%s → %s", (ua, engine) => expect(classifyEngine(ua)).toBe(engine));
});

type Support = Record<string, boolean>;
/** A webview whose codec queries answer from tables; `calls` records the order of the queries. */
function webview(
  o: {
    decode?: Support;
    encode?: Support;
    audioDecode?: Support;
    audioEncode?: Support;
    webgl2?: boolean;
    sab?: boolean;
    codecs?: boolean;
  } = {},
) {
  const calls: string[] = [];
  const api = (kind: string, table: Support = {}) => ({
    isConfigSupported: async (c: { codec: string }) => {
      calls.push(`${kind} ${c.codec}`);
      if (table[c.codec] === undefined) throw new TypeError("unknown codec");
      return { supported: table[c.codec] };
    },
  });
  const g: ProbeGlobals = {
    navigator: { userAgent: "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko)" },
    document: { createElement: () => ({ getContext: (k: string) => (k === "webgl2" && o.webgl2 !== false ? {} : null) }) },
    OffscreenCanvas: function () {},
    indexedDB: {},
  };
  if (o.codecs !== false) {
    g.VideoDecoder = api("vdec", o.decode);
    g.VideoEncoder = api("venc", o.encode);
    g.AudioDecoder = api("adec", o.audioDecode);
    g.AudioEncoder = api("aenc", o.audioEncode);
  }
  if (o.sab !== false) g.SharedArrayBuffer = ArrayBuffer;
  return { g, calls };
}
const all = (on: boolean, ...codecs: string[]) => Object.fromEntries(codecs.map((c) => [c, on]));
const V = ["avc1.640028", "avc1.42E01E", "hvc1.1.6.L123.B0", "vp09.00.10.08", "av01.0.05M.08"];
const A = ["mp4a.40.2", "opus"];

describe("probeCapabilities", () => {
  it("everything there: full, no notes, decoders asked before any encoder", async () => {
    const { g, calls } = webview({
      decode: all(true, ...V),
      encode: all(true, ...V),
      audioDecode: all(true, ...A),
      audioEncode: all(true, ...A),
    });
    const r = await probeCapabilities(g);
    expect([r.verdict, r.notes, r.engine]).toEqual(["full", [], "webkit"]);
    expect(r.video.map((c) => c.codec)).toEqual(V);
    expect(calls.slice(0, 5).every((c) => c.startsWith("vdec"))).toBe(true);
    expect(calls.indexOf("venc avc1.640028")).toBeGreaterThan(calls.lastIndexOf("vdec av01.0.05M.08"));
  });

  it("H.264 decode without encode gives preview with the export note", async () => {
    const { g } = webview({
      decode: all(true, ...V),
      encode: all(false, ...V),
      audioDecode: all(true, ...A),
      audioEncode: all(true, ...A),
    });
    const r = await probeCapabilities(g);
    expect([r.verdict, r.notes]).toEqual(["preview", ["In-webview export unavailable — route exports through the ffmpeg sidecar."]]);
  });

  it("no WebGL2 is unusable whatever the codecs, with neither the AAC nor the export note", async () => {
    const { g } = webview({ webgl2: false, decode: all(true, ...V), encode: all(true, ...V), audioDecode: { "mp4a.40.2": false } });
    const r = await probeCapabilities(g);
    expect([r.verdict, r.webgl2, r.notes]).toEqual(["unusable", false, ["No WebGL2 — the program monitor cannot render."]]);
  });

  it("the H.264 result is always avc1.640028's: baseline alone does not count, and no HEVC note without H.264", async () => {
    const { g } = webview({ decode: { "avc1.42E01E": true, "hvc1.1.6.L123.B0": false }, sab: false });
    const r = await probeCapabilities(g);
    expect(r.verdict).toBe("unusable");
    expect(r.notes).toEqual([
      "No H.264 decode — cannot play mp4 footage.",
      "No SharedArrayBuffer (cross-origin isolation off) — fine today, blocks future wasm threading.",
    ]);
    expect(r.video[1]).toEqual({ codec: "avc1.42E01E", decode: true, encode: false });
  });

  it("notes missing HEVC and AAC decode beside a working preview", async () => {
    const { g } = webview({ decode: { "avc1.640028": true }, encode: { "avc1.640028": true }, audioEncode: all(true, ...A) });
    const r = await probeCapabilities(g);
    expect(r.notes).toEqual([
      "No HEVC decode — iPhone HEVC footage needs conform-on-import or the sidecar.",
      "No AAC decode — timelines preview silent; waveforms/export audio need the sidecar.",
      "In-webview export unavailable — route exports through the ffmpeg sidecar.",
    ]);
  });

  it("a webview without codec interfaces has empty codec lists, every flag off and the verdict unusable", async () => {
    const { g } = webview({ codecs: false });
    const r = await probeCapabilities(g);
    expect(r.webCodecs).toEqual({ videoDecoder: false, videoEncoder: false, audioDecoder: false, audioEncoder: false });
    expect([r.video, r.audio, r.verdict, r.fileSystemAccess, r.offscreenCanvas, r.indexedDb]).toEqual([
      [],
      [],
      "unusable",
      false,
      true,
      true,
    ]);
  });
});
