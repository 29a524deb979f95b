// What this webview can decode, encode and draw, summed up in a verdict for
// the editor's own preview and export.

export type Engine = "gecko" | "chromium" | "webkit" | "unknown";
export type Verdict = "full" | "preview" | "unusable";

export interface CodecResult {
  codec: string;
  decode: boolean;
  encode: boolean;
}

export interface CapabilityReport {
  userAgent: string;
  engine: Engine;
  webCodecs: { videoDecoder: boolean; videoEncoder: boolean; audioDecoder: boolean; audioEncoder: boolean };
  video: CodecResult[];
  audio: CodecResult[];
  webgl2: boolean;
  offscreenCanvas: boolean;
  fileSystemAccess: boolean;
  indexedDb: boolean;
  verdict: Verdict;
  notes: string[];
}

export const VIDEO_CODECS = ["avc1.640028", "avc1.42E01E", "hvc1.1.6.L123.B0", "vp09.00.10.08", "av01.0.05M.08"];
export const AUDIO_CODECS = ["mp4a.40.2", "opus"];

type Query = { isConfigSupported?: (config: any) => Promise<{ supported?: boolean }> };

/** The parts of the webview's globals the probe looks at. */
export interface ProbeGlobals {
  navigator?: { userAgent?: string };
  VideoDecoder?: Query;
  VideoEncoder?: Query;
  AudioDecoder?: Query;
  AudioEncoder?: Query;
  OffscreenCanvas?: unknown;
  SharedArrayBuffer?: unknown;
  indexedDB?: unknown;
  showOpenFilePicker?: unknown;
  document?: { createElement(tag: "canvas"): { getContext(kind: string): unknown } };
}

export function classifyEngine(userAgent: string): Engine {
  const ua = userAgent.toLowerCase();
  if (ua.includes("firefox")) return "gecko";
  if (ua.includes("chrome") || ua.includes("chromium") || ua.includes("edg/")) return "chromium";
  if (ua.includes("applewebkit")) return "webkit";
  return "unknown";
}

async function supported(api: Query | undefined, config: unknown): Promise<boolean> {
  try {
    const answer = await api?.isConfigSupported?.(config);
    return answer?.supported === true;
  } catch {
    return false;
  }
}

const videoDecode = (codec: string) => ({ codec, codedWidth: 1920, codedHeight: 1080 });
const videoEncode = (codec: string) => ({ codec, width: 1920, height: 1080, framerate: 30 });
const audioConfig = (codec: string) => ({ codec, sampleRate: 48_000, numberOfChannels: 2 });

// Decoders are always asked before encoders: a WebKitGTK web process dies
// when an encoder query is the page's first codec call.
async function probeAll(
  codecs: string[],
  decoder: Query | undefined,
  encoder: Query | undefined,
  decodeConfig: (c: string) => unknown,
  encodeConfig: (c: string) => unknown,
): Promise<CodecResult[]> {
  const decode = await Promise.all(codecs.map((c) => supported(decoder, decodeConfig(c))));
  const encode = await Promise.all(codecs.map((c) => supported(encoder, encodeConfig(c))));
  return codecs.map((codec, i) => ({ codec, decode: decode[i], encode: encode[i] }));
}

function hasWebgl2(g: ProbeGlobals): boolean {
  try {
    return !!g.document?.createElement("canvas").getContext("webgl2");
  } catch {
    return false;
  }
}

export async function probeCapabilities(g: ProbeGlobals = globalThis as ProbeGlobals): Promise<CapabilityReport> {
  const webCodecs = {
    videoDecoder: typeof g.VideoDecoder !== "undefined",
    videoEncoder: typeof g.VideoEncoder !== "undefined",
    audioDecoder: typeof g.AudioDecoder !== "undefined",
    audioEncoder: typeof g.AudioEncoder !== "undefined",
  };
  const video =
    webCodecs.videoDecoder || webCodecs.videoEncoder
      ? await probeAll(VIDEO_CODECS, g.VideoDecoder, g.VideoEncoder, videoDecode, videoEncode)
      : [];
  const audio =
    webCodecs.audioDecoder || webCodecs.audioEncoder
      ? await probeAll(AUDIO_CODECS, g.AudioDecoder, g.AudioEncoder, audioConfig, audioConfig)
      : [];
  const webgl2 = hasWebgl2(g);

  const h264 = video.find((r) => r.codec.startsWith("avc1.64")) ?? video.find((r) => r.codec.startsWith("avc1"));
  const aac = audio.find((r) => r.codec.startsWith("mp4a"));
  const hevc = video.find((r) => r.codec.startsWith("hvc1"));
  const preview = !!h264?.decode && webgl2;
  const exportable = preview && !!h264?.encode && !!aac?.decode && !!aac?.encode;

  const notes: string[] = [];
  if (!webgl2) notes.push("No WebGL2 — the program monitor cannot render.");
  if (!h264?.decode) notes.push("No H.264 decode — cannot play mp4 footage.");
  if (h264?.decode && !hevc?.decode) notes.push("No HEVC decode — iPhone HEVC footage needs conform-on-import or the sidecar.");
  if (preview && !aac?.decode) notes.push("No AAC decode — timelines preview silent; waveforms/export audio need the sidecar.");
  if (preview && !exportable) notes.push("In-webview export unavailable — route exports through the ffmpeg sidecar.");
  if (typeof g.SharedArrayBuffer === "undefined") {
    notes.push("No SharedArrayBuffer (cross-origin isolation off) — fine today, blocks future wasm threading.");
  }

  const userAgent = g.navigator?.userAgent ?? "";
  return {
    userAgent,
    engine: classifyEngine(userAgent),
    webCodecs,
    video,
    audio,
    webgl2,
    offscreenCanvas: typeof g.OffscreenCanvas !== "undefined",
    fileSystemAccess: typeof g.showOpenFilePicker === "function",
    indexedDb: typeof g.indexedDB !== "undefined" && g.indexedDB !== null,
    verdict: exportable ? "full" : preview ? "preview" : "unusable",
    notes,
  };
}
