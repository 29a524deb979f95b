// Page half of the export frame benchmark: the page's own renderMovie over a
// served clip, either as it is (decoded frames go to the encoder) or scaled
// (every frame composed), and optionally as two shots of which only the
// second is scaled, to check that both kinds of frame keep their colours.
import { renderMovie } from "../web/export/inPage";
import { MediaPool } from "../web/model";
import { IDENTITY_TRANSFORM } from "../web/model/transform";
import { parseTimeline } from "../web/ops/testing/notation";
import { SourceManager } from "../web/playback/sourceManager";

async function fileOf(name: string) {
  const bytes = new Uint8Array(await (await fetch(`/__files/${name}`)).arrayBuffer());
  return { size: bytes.length, slice: (s: number, e: number) => ({ arrayBuffer: async () => bytes.slice(s, e).buffer }) };
}

export interface MovieRun {
  name: string;
  frames: number;
  width: number;
  height: number;
  scale: number;
  /** Two shots, only the second scaled. */
  twoShots?: boolean;
  /** The clip graded (every step of the grade). */
  graded?: boolean;
  /** Cut to this second file at the middle through a centred 30-frame dissolve. */
  dissolveTo?: string;
  /** Answer the file (base64) rather than the timing. */
  keep?: boolean;
}

export async function exportMovie(run: MovieRun): Promise<{ msPerFrame: number; file?: string }> {
  await VideoDecoder.isConfigSupported({ codec: "avc1.42E01E", codedWidth: 640, codedHeight: 480 });
  const { frames, width, height, scale } = run;
  const half = Math.floor(frames / 2);
  const notation = run.dissolveTo
    ? `V1: A0-${half}@0#m B${half}-${frames}@${half}#n`
    : run.twoShots
      ? `V1: A0-${half}@0#m B${half}-${frames}@${half}#m`
      : `V1: A0-${frames}@0#m`;
  const doc = parseTimeline(notation);
  doc.settings = { ...doc.settings, frameRate: { num: 30, den: 1 }, width, height };
  if (scale !== 1) doc.clips[doc.clips.length - 1].transform = { ...IDENTITY_TRANSFORM, scaleX: scale, scaleY: scale };
  if (run.graded) for (const c of doc.clips) c.color = { exposure: 0.3, contrast: 1.15, saturation: 1.2, temperature: 12, tint: -5 };
  if (run.dissolveTo) {
    doc.transitions.push({
      id: "t",
      trackId: doc.clips[0].trackId,
      editFrame: half,
      durFrames: 30,
      kind: "cross-dissolve",
      alignment: "center",
      fadeShape: "linear",
    });
  }
  const pool = new MediaPool();
  const info = {
    durationSec: frames / 30,
    hasVideo: true,
    hasAudio: false,
    width,
    height,
    frameRate: { num: 30, den: 1 },
    isVfr: false,
    nbFrames: frames,
  };
  pool.add({ id: "m", info, ptsTable: null });
  if (run.dissolveTo) pool.add({ id: "n", info, ptsTable: null });
  const files = { m: await fileOf(run.name), n: run.dissolveTo ? await fileOf(run.dissolveTo) : null };
  const sources = new SourceManager({ open: async (id: string) => files[id as "m" | "n"]! }, { previewLimit: () => ({ width, height }) });
  const t0 = performance.now();
  try {
    const blob = await renderMovie({
      doc,
      pool,
      sources,
      pcm: { load: async () => null },
      rotationOf: () => 0,
      deliverable: null,
      onProgress: () => {},
      signal: new AbortController().signal,
    } as unknown as Parameters<typeof renderMovie>[0]);
    const msPerFrame = (performance.now() - t0) / frames;
    if (!run.keep) return { msPerFrame };
    const bytes = new Uint8Array(await blob.arrayBuffer());
    let text = "";
    for (let i = 0; i < bytes.length; i += 8192) text += String.fromCharCode(...bytes.subarray(i, i + 8192));
    return { msPerFrame, file: btoa(text) };
  } finally {
    sources.dispose();
  }
}
