import { describe, expect, test } from "vitest";
import { ChunkedReader, readElement } from "./ebml";
import { probeMatroska } from "./matroska";
import { parseBlockHeader } from "./matroskaBlocks";
import { MediaImportError } from "./mediaImportError";
import { fileSource, fixturePath, MemorySource } from "./testing/fixtures";
import { el, float64, lacedBlock, text, uint } from "./testing/matroskaWriter";

const b = (...v: number[]): Uint8Array => new Uint8Array(v);
const cat = (...parts: Uint8Array[]): Uint8Array => {
  const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of parts) {
    out.set(p, at);
    at += p.length;
  }
  return out;
};

describe("block headers", () => {
  test("EBML lacing of 3 frames with sizes 100 and +2", () => {
    // track 1, time 0, flags: key + EBML lacing, 3 frames, 100, +2 as a 1-byte signed number (2 + 63)
    const head = b(0x81, 0, 0, 0x86, 2, 0x80 | 100, 0x80 | (2 + 63));
    const payloadSize = head.length + 100 + 102 + 57;
    const parsed = parseBlockHeader(head, payloadSize)!;
    expect(parsed.frames).toEqual([
      [7, 100],
      [107, 102],
      [209, 57],
    ]);
  });

  test("Xiph lacing bytes 255 45 give a first frame of 300 bytes", () => {
    const head = b(0x81, 0, 0, 0x82, 1, 255, 45);
    expect(parseBlockHeader(head, 7 + 300 + 20)!.frames).toEqual([
      [7, 300],
      [307, 20],
    ]);
  });

  test("fixed lacing splits the rest evenly, rounding down", () => {
    const head = b(0x81, 0, 0, 0x84, 2);
    expect(parseBlockHeader(head, 5 + 31)!.frames).toEqual([
      [5, 10],
      [15, 10],
      [25, 10],
    ]);
  });

  test("negative relative time and a two-byte track number", () => {
    const parsed = parseBlockHeader(b(0x40, 0x81, 0xff, 0xfb, 0x00), 9)!;
    expect(parsed).toEqual({ trackNumber: 129, relativeTime: -5, flags: 0, frames: [[5, 4]] });
  });

  test.each([
    ["no room for the header", b(0x81, 0), 2],
    ["lace sizes beyond the payload", b(0x81, 0, 0, 0x82, 1, 200), 20],
    ["lace header cut off", b(0x81, 0, 0, 0x82, 3, 255), 4000],
    ["EBML lace sizes going negative", b(0x81, 0, 0, 0x86, 2, 0x80 | 3, 0x80 | 0), 100],
  ])("%s gives nothing", (_label, head, size) => {
    expect(parseBlockHeader(head, size)).toBeNull();
  });
});

const EBML_HEAD = el(0x1a45dfa3, [text(0x4282, "webm")]);

interface TrackSpec {
  number: number;
  type: 1 | 2;
  codec: string;
  defaultDurationNs?: number;
  width?: number;
  height?: number;
}

function trackEntry(t: TrackSpec): Uint8Array {
  const parts = [uint(0xd7, t.number), uint(0x83, t.type), text(0x86, t.codec)];
  if (t.defaultDurationNs) parts.push(uint(0x23e383, t.defaultDurationNs));
  if (t.type === 1) parts.push(el(0xe0, [uint(0xb0, t.width ?? 160), uint(0xba, t.height ?? 90)]));
  else parts.push(el(0xe1, [float64(0xb5, 44100.4), uint(0x9f, 1)]));
  return el(0xae, parts);
}

const simpleBlock = (track: number, rel: number, key: boolean, size = 10): Uint8Array =>
  el(0xa3, cat(b(0x80 | track, (rel >> 8) & 255, rel & 255, key ? 0x80 : 0), new Uint8Array(size)));

function file(tracks: TrackSpec[], clusters: Uint8Array[], info: Uint8Array[] = []): Uint8Array {
  return cat(EBML_HEAD, el(0x18538067, [el(0x1549a966, info), el(0x1654ae6b, tracks.map(trackEntry)), ...clusters]));
}

async function probe(bytes: Uint8Array) {
  return probeMatroska(new MemorySource(bytes));
}

async function failure(bytes: Uint8Array): Promise<MediaImportError> {
  try {
    await probe(bytes);
  } catch (err) {
    if (err instanceof MediaImportError) return err;
    throw err;
  }
  throw new Error("probe did not fail");
}

const VP8: TrackSpec = { number: 1, type: 1, codec: "V_VP8" };

describe("probeMatroska", () => {
  test("cluster time 1000 and relative time −5 give 995,000 µs", async () => {
    const r = await probe(file([VP8], [el(0x1f43b675, [uint(0xe7, 1000), simpleBlock(1, -5 & 0xffff, true)])]));
    expect(r.video!.samples[0].ctsUs).toBe(995_000);
    expect(r.video!.samples[0].dtsUs).toBe(995_000);
  });

  test("a BlockGroup without ReferenceBlock is a key frame; with one it is not", async () => {
    const block = (rel: number): Uint8Array => el(0xa1, cat(b(0x81, 0, rel, 0), new Uint8Array(5)));
    const r = await probe(file([VP8], [el(0x1f43b675, [uint(0xe7, 0), el(0xa0, [block(0)]), el(0xa0, [block(40), el(0xfb, b(0xd8))])])]));
    expect(r.video!.samples.map((s) => s.isSync)).toEqual([true, false]);
  });

  test("without Duration and DefaultDuration: median fps, no nominal rate, duration one frame past the last", async () => {
    const blocks = [0, 40, 80, 120].map((t, i) => simpleBlock(1, t, i === 0));
    const r = await probe(file([VP8], [el(0x1f43b675, [uint(0xe7, 0), ...blocks])]));
    expect(r.video!.nominalRate).toBeNull();
    expect(r.video!.fps).toBeCloseTo(25, 9);
    expect(r.durationSec).toBeCloseTo(0.16, 9);
  });

  test("DefaultDuration gives fps and nominal rate; laced frames step by it; Duration and scale are read", async () => {
    const audio: TrackSpec = { number: 2, type: 2, codec: "A_OPUS", defaultDurationNs: 20_000_000 };
    const video: TrackSpec = { ...VP8, defaultDurationNs: 40_000_000 };
    const laced = lacedBlock(2, 0, [new Uint8Array(7), new Uint8Array(7), new Uint8Array(7)], "fixed");
    const r = await probe(
      file(
        [video, audio],
        [el(0x1f43b675, [uint(0xe7, 0), simpleBlock(1, 0, true), laced])],
        [uint(0x2ad7b1, 500_000), float64(0x4489, 3000)],
      ),
    );
    expect(r.durationSec).toBe(1.5);
    expect(r.video!.fps).toBe(25);
    expect(r.video!.nominalRate).toEqual({ num: 25, den: 1 });
    expect(r.audio!.samples.map((s) => s.ctsUs)).toEqual([0, 20_000, 40_000]);
    expect(r.audio).toMatchObject({ codec: "opus", sampleRate: 44100, numberOfChannels: 1 });
  });

  test("a WebM with VP9 video and PCM audio keeps only the video", async () => {
    const pcm: TrackSpec = { number: 2, type: 2, codec: "A_PCM/INT/LIT" };
    const vp9: TrackSpec = { number: 1, type: 1, codec: "V_VP9" };
    const r = await probe(file([vp9, pcm], [el(0x1f43b675, [uint(0xe7, 0), simpleBlock(1, 0, true), simpleBlock(2, 0, true)])]));
    expect(r.audio).toBeNull();
    expect(r.video!.codec).toBe("vp09.00.10.08");
    expect(r.audioTrackCount).toBe(1);
  });

  test("blocks of unlisted tracks and tracks without frames are left out", async () => {
    const other: TrackSpec = { number: 3, type: 1, codec: "V_VP8" };
    const r = await probe(file([VP8, other], [el(0x1f43b675, [uint(0xe7, 0), simpleBlock(1, 0, true), simpleBlock(9, 0, true)])]));
    expect(r.video!.samples).toHaveLength(1);
    expect(r.videoTrackCount).toBe(1);
  });

  test("clusters of unknown size end at the next level-1 element", async () => {
    const unknownCluster = (time: number, rels: number[]): Uint8Array =>
      cat(
        b(0x1f, 0x43, 0xb6, 0x75, 0x01, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff),
        uint(0xe7, time),
        ...rels.map((r) => simpleBlock(1, r, r === 0)),
      );
    const segmentBody = cat(
      el(0x1654ae6b, [trackEntry(VP8)]),
      unknownCluster(0, [0, 40]),
      unknownCluster(80, [0, 40]),
      el(0x1c53bb6b, [uint(0xbb, 0)]),
    );
    const bytes = cat(EBML_HEAD, b(0x18, 0x53, 0x80, 0x67, 0x01, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff), segmentBody);
    const r = await probe(bytes);
    expect(r.video!.samples.map((s) => s.ctsUs)).toEqual([0, 40_000, 80_000, 120_000]);
    expect(r.video!.samples.map((s) => s.isSync)).toEqual([true, false, true, false]);
  });

  test.each([
    [
      "unreadable EBML header",
      b(0x1a, 0x45, 0xdf, 0xa3, 0x00),
      "malformed",
      "unreadable EBML header — this Matroska/WebM file is corrupt.",
    ],
    [
      "no Segment",
      cat(EBML_HEAD, el(0xec, new Uint8Array(4))),
      "malformed",
      "no Segment element — this isn't a readable Matroska/WebM file.",
    ],
    ["no frames", file([VP8], []), "no-tracks", "this Matroska/WebM file has no audio or video frames in it."],
    [
      "audio-only AC-3",
      file([{ number: 1, type: 2, codec: "A_AC3" }], [el(0x1f43b675, [uint(0xe7, 0), simpleBlock(1, 0, true)])]),
      "unsupported-codec",
      "This Matroska/WebM file's audio track is Dolby Digital (AC-3), which browsers can't decode. Re-wrap the audio as AAC or ALAC in an .m4a, or Opus in a .webm.",
    ],
    [
      "an unknown codec without frames",
      file([{ number: 1, type: 1, codec: "V_THEORA" }], []),
      "unsupported-codec",
      "This Matroska/WebM file's video track is Theora, which browsers can't decode. Transcode it to H.264/HEVC in an MP4, or VP9/AV1 in a WebM.",
    ],
  ])("%s", async (_label, bytes, code, message) => {
    const err = await failure(bytes);
    expect({ code: err.code, container: err.container, message: err.message }).toEqual({ code, container: "Matroska/WebM", message });
  });
});

describe("reading", () => {
  test("a file smaller than the read-ahead buffer is walked with one range read", async () => {
    const src = new MemorySource(fileSource(await fixturePath("vp9-opus.webm")).bytes);
    expect(src.size).toBeLessThan(262_144);
    const r = await probeMatroska(src);
    expect(r.video!.samples.length).toBe(25);
    expect(src.reads).toBe(1);
  });

  test("the read-ahead buffer turns nearby headers into one range read", async () => {
    const src = new MemorySource(new Uint8Array(1_000_000));
    const reader = new ChunkedReader(src);
    await reader.read(0, 12);
    await reader.read(100_000, 12);
    await reader.read(262_140, 4);
    expect(src.reads).toBe(1);
    const early = await reader.read(262_140, 12);
    expect(src.reads).toBe(2);
    await reader.read(0, 4);
    expect(src.reads).toBe(3);
    expect(early.length).toBe(12);
    expect(await reader.read(999_999, 10)).toHaveLength(1);
    expect(await reader.read(1_000_000, 10)).toHaveLength(0);
  });

  test("an element of unknown size other than a Cluster runs to its parent's end", async () => {
    const bytes = cat(b(0x1a, 0x45, 0xdf, 0xa3, 0xff), new Uint8Array(20));
    const header = await readElement(new ChunkedReader(new MemorySource(bytes)), 0, bytes.length);
    expect(header).toEqual({ id: 0x1a45dfa3, payloadStart: 5, payloadSize: 20, end: 25 });
  });
});

describe("damaged numbers and sizes", () => {
  const cluster = el(0x1f43b675, [uint(0xe7, 0), simpleBlock(1, 0, true), simpleBlock(1, 40, false)]);
  /** The file with the track entry's bytes after `after` changed by `edit`. */
  const edited = (after: number[], edit: (bytes: Uint8Array, at: number) => void): Uint8Array => {
    const bytes = file([{ ...VP8, defaultDurationNs: 40_000_000 }], [cluster]);
    const at = bytes.findIndex((_, i) => after.every((v, j) => bytes[i + j] === v));
    edit(bytes, at);
    return bytes;
  };

  test.each([
    [
      // The value bits of DefaultDuration's size all set: it would run to the track entry's end.
      "an unknown size on an element that holds a value",
      edited([0x23, 0xe3, 0x83], (bytes, at) => (bytes[at + 3] = 0xff)),
      /^this Matroska\/WebM file is malformed \(DefaultDuration at byte \d+ has an unknown size, which only elements that hold others may have\)\.$/,
    ],
    [
      "a size past its parent",
      edited([0xb0], (bytes, at) => (bytes[at + 1] = 0x80 | 0x7e)),
      /^this Matroska\/WebM file is malformed \(PixelWidth at byte \d+ claims 126 bytes, past the end of its parent at byte \d+\)\.$/,
    ],
  ])("%s is malformed", async (_what, bytes, message) => {
    const err = await failure(bytes);
    expect([err.code, err.container]).toEqual(["malformed", "Matroska/WebM"]);
    expect(err.message).toMatch(message);
  });

  test("a number wider than eight bytes is malformed, before it is read as Infinity", async () => {
    const wide = el(0x23e383, new Uint8Array(200).fill(0xff));
    const entry = el(0xae, [uint(0xd7, 1), uint(0x83, 1), text(0x86, "V_VP8"), wide]);
    const bytes = cat(EBML_HEAD, el(0x18538067, [el(0x1654ae6b, [entry]), cluster]));
    const err = await failure(bytes);
    expect(err.message).toMatch(
      /^this Matroska\/WebM file is malformed \(DefaultDuration at byte \d+ is 200 bytes wide, where a number takes at most 8\)\.$/,
    );
  });

  test("an eight-byte width of quadrillions is refused as malformed", async () => {
    const entry = el(0xae, [
      uint(0xd7, 1),
      uint(0x83, 1),
      text(0x86, "V_VP8"),
      el(0xe0, [el(0xb0, new Uint8Array(8).fill(0x7f)), uint(0xba, 90)]),
    ]);
    const err = await failure(cat(EBML_HEAD, el(0x18538067, [el(0x1654ae6b, [entry]), cluster])));
    expect(err.message).toBe("this Matroska/WebM file is malformed (its picture width reads as 9187201950435738000).");
  });

  test("a Segment cut off by the end of the file is still read up to there", async () => {
    const whole = file([VP8], [cluster, el(0x1f43b675, [uint(0xe7, 1000), simpleBlock(1, 0, true)])]);
    const cut = whole.slice(0, whole.length - 5);
    const r = await probe(cut);
    expect(r.video?.samples.map((s) => s.ctsUs)).toEqual([0, 40_000, 1_000_000]);
  });
});
