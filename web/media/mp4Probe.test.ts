import { DataStream } from "mp4box";
import { beforeAll, describe, expect, test } from "vitest";
import { demuxFile } from "./demux";
import { MediaImportError } from "./mediaImportError";
import { listTopBoxes } from "./mp4Boxes";
import "./mp4boxReads";
import { probeMp4 } from "./mp4Probe";
import { mp4NominalRate, mp4SampleTable, trackRotation, type Mp4Sample, type Mp4Trak } from "./mp4Tracks";
import { probeMedia } from "./probeMedia";
import { fileSource, makeFixtures, MemorySource, type FixtureName } from "./testing/fixtures";

const NAMES: FixtureName[] = ["h264-aac-front.mp4", "h264-aac-end.mp4", "r25.mp4", "audio-only.m4a", "timecode-df.mov"];
let files: Record<string, Uint8Array>;

beforeAll(async () => {
  const paths = await makeFixtures(NAMES);
  files = Object.fromEntries(NAMES.map((n) => [n, fileSource(paths[n]).bytes]));
});

const ascii = (s: string): number[] => [...s].map((c) => c.charCodeAt(0));

function find(bytes: Uint8Array, text: string, from = 0): number {
  const p = ascii(text);
  outer: for (let i = from; i <= bytes.length - p.length; i++) {
    for (let j = 0; j < p.length; j++) if (bytes[i + j] !== p[j]) continue outer;
    return i;
  }
  throw new Error(`${text} not found`);
}

/** A copy with the first `from` after the box `after` renamed to `to`. */
function rename(bytes: Uint8Array, after: string, from: string, to: string): Uint8Array {
  const out = bytes.slice();
  out.set(ascii(to), find(out, from, find(out, after)));
  return out;
}

async function failure(bytes: Uint8Array): Promise<MediaImportError> {
  try {
    await demuxFile(new MemorySource(bytes));
  } catch (err) {
    if (err instanceof MediaImportError) return err;
    throw err;
  }
  throw new Error("probe did not fail");
}

const box = (type: string, body: number[]): number[] => {
  const size = body.length + 8;
  return [size >>> 24, (size >> 16) & 255, (size >> 8) & 255, size & 255, ...ascii(type), ...body];
};

describe("refusals", () => {
  test("ProRes 422 HQ video", async () => {
    const err = await failure(rename(files["r25.mp4"], "stsd", "avc1", "apch"));
    expect({ code: err.code, container: err.container, codec: err.codec, message: err.message }).toEqual({
      code: "unsupported-codec",
      container: "QuickTime/MP4",
      codec: "ProRes 422 HQ",
      message:
        "This QuickTime/MP4 file's video track is ProRes 422 HQ, which browsers can't decode. Transcode it to H.264/HEVC in an MP4, or VP9/AV1 in a WebM.",
    });
  });

  test("audio-only AC-3 is refused; beside decodable video it is kept", async () => {
    const err = await failure(rename(files["audio-only.m4a"], "stsd", "mp4a", "ac-3"));
    expect([err.code, err.codec]).toEqual(["unsupported-codec", "Dolby Digital (AC-3)"]);
    const r = await demuxFile(new MemorySource(rename(files["h264-aac-end.mp4"], "soun", "mp4a", "ac-3")));
    expect(r.audio?.codec).toBe("ac-3");
  });

  test("no audio or video track", async () => {
    const noTracks = rename(rename(files["audio-only.m4a"], "hdlr", "soun", "text"), "stsd", "mp4a", "zzzz");
    const err = await failure(noTracks);
    expect([err.code, err.message]).toEqual([
      "no-tracks",
      "this MP4/MOV file has no audio or video tracks (it may be a subtitle, timecode, or metadata-only file).",
    ]);
  });

  test("a cut-off moov box", async () => {
    const whole = files["h264-aac-end.mp4"];
    const moov = (await listTopBoxes(new MemorySource(whole))).find((b) => b.type === "moov")!;
    const cut = whole.subarray(0, whole.length - 100);
    const err = await failure(cut);
    expect([err.code, err.message]).toEqual([
      "truncated",
      `this file is truncated — its moov box claims ${moov.size} bytes at offset ${moov.start} but the file ends at ${cut.length}. Re-copy the file and try again.`,
    ]);
  });

  test("cut-off media data, with the exact number of missing bytes", async () => {
    const whole = files["h264-aac-front.mp4"];
    const full = await demuxFile(new MemorySource(whole));
    const end = Math.max(...[...full.video!.samples, ...full.audio!.samples].map((s) => s.offset + s.size));
    expect(end).toBe(whole.length);
    const cut = whole.subarray(0, whole.length - 777);
    const err = await failure(cut);
    expect([err.code, err.message]).toEqual([
      "truncated",
      `this file is truncated — its sample table points at bytes up to ${end} but the file ends at ${cut.length}, so 777 bytes of media are missing. Re-copy the file and try again.`,
    ]);
  });

  test("no moov box lists the boxes it saw", async () => {
    const mdat64 = [0, 0, 0, 1, ...ascii("mdat"), 0, 0, 0, 0, 0, 0, 0, 24, 1, 2, 3, 4, 5, 6, 7, 8];
    const bytes = new Uint8Array([...box("ftyp", ascii("isom\0\0\0\0")), ...mdat64]);
    const err = await failure(bytes);
    expect([err.code, err.message]).toEqual([
      "malformed",
      "no moov box found — this isn't a readable MP4/MOV (it may be truncated, or not an MP4 at all). Boxes seen: ftyp@0+16 mdat@16+24",
    ]);
    const none = await probeMp4(new MemorySource(new Uint8Array(5))).catch((e: MediaImportError) => e);
    expect((none as MediaImportError).message).toMatch(/Boxes seen: none$/);
  });
});

describe("damaged movie boxes", () => {
  const ftyp = box("ftyp", ascii("isom\0\0\0\0"));
  test.each([
    ["a cut-short mvhd", box("moov", box("mvhd", [0, 0, 0, 0]))],
    ["a track without media", box("moov", [...box("mvhd", new Array(100).fill(0)), ...box("trak", [])])],
  ])("%s is malformed, with the parser's words", async (_label, moov) => {
    const err = await failure(new Uint8Array([...ftyp, ...moov]));
    expect(err.code).toBe("malformed");
    expect(err.message).toMatch(/^this MP4\/MOV file is malformed \(mp4box parser: .+\)$/);
  });

  test("a moov too short for its own header never gets ready", async () => {
    // The scan goes on inside the short box, so the list ends with whatever its type bytes read as.
    const bytes = new Uint8Array([...ftyp, 0, 0, 0, 4, ...ascii("moov"), ...box("free", [])]);
    const err = await failure(bytes);
    expect(err.code).toBe("malformed");
    expect(err.message).toMatch(/^could not parse the moov box \(mp4box never became ready\)\. Boxes seen: ftyp@0\+16 moov@16\+4 /);
  });

  test("an empty moov has no tracks", async () => {
    const err = await failure(new Uint8Array([...ftyp, ...box("moov", [])]));
    expect(err.code).toBe("no-tracks");
  });
});

describe("top-level boxes", () => {
  test("64-bit sizes, a size of 0 running to the end, and a stop at a zero size", async () => {
    const big = [0, 0, 0, 1, ...ascii("free"), 0, 0, 0, 0, 0, 0, 0, 20, 0, 0, 0, 0];
    const toEnd = [0, 0, 0, 0, ...ascii("mdat"), 9, 9, 9];
    expect(await listTopBoxes(new MemorySource(new Uint8Array([...box("ftyp", [1, 2]), ...big, ...toEnd])))).toEqual([
      { type: "ftyp", start: 0, size: 10 },
      { type: "free", start: 10, size: 20 },
      { type: "mdat", start: 30, size: 11 },
    ]);
    const short64 = [0, 0, 0, 1, ...ascii("free"), 0, 0];
    expect(await listTopBoxes(new MemorySource(new Uint8Array([...box("ftyp", []), ...short64])))).toEqual([
      { type: "ftyp", start: 0, size: 8 },
    ]);
  });
});

describe("the MP4 probe reads the index only", () => {
  test.each(["h264-aac-front.mp4", "h264-aac-end.mp4", "timecode-df.mov"])("%s", async (name) => {
    const bytes = files[name];
    const boxes = await listTopBoxes(new MemorySource(bytes));
    const src = new MemorySource(bytes);
    const r = await probeMp4(src);
    const indexBytes = boxes.filter((b) => b.type === "ftyp" || b.type === "moov").reduce((n, b) => n + b.size, 0);
    const timecodeBytes = r.startTimecode ? 4 : 0;
    expect(src.bytesRead).toBe(16 * boxes.length + indexBytes + timecodeBytes);
  });
});

describe("track tables", () => {
  const sample = (dts: number, cts: number, over: Partial<Mp4Sample> = {}): Mp4Sample => ({
    offset: 0,
    size: 1,
    dts,
    cts,
    duration: 1001,
    is_sync: false,
    timescale: 30000,
    ...over,
  });

  test("the first edit with a media time sets the origin", () => {
    const trak: Mp4Trak = {
      edts: { elst: { entries: [{ media_time: -1 }, { media_time: 1001 }] } },
      samples: [sample(0, 1001), sample(1001, 2002)],
    };
    const table = mp4SampleTable(trak);
    expect(table[0].ctsUs).toBe(0);
    expect(table[1].dtsUs).toBe(0);
    expect(table[0].dtsUs).toBeCloseTo(-33366.667, 3);
    expect(table[1].ctsUs).toBeCloseTo(33366.667, 3);
  });

  test("an empty sample list is refused", () => {
    expect(() => mp4SampleTable({ samples: [] })).toThrow(
      "mp4 sample index unavailable — no sample list could be built from the moov/moof boxes (the file may be encrypted or malformed).",
    );
  });

  test.each([
    [[0, 1001, 2002, 3003], 30000, { num: 30000, den: 1001 }],
    [[0, 512, 1024, 2048, 2560], 12800, { num: 25, den: 1 }],
    [[0, 10, 30, 40, 60], 600, { num: 60, den: 1 }],
    [[0], 600, { num: 600, den: 1001 }],
    [[0, 0], 600, { num: 600, den: 1001 }],
  ])("nominal rate of decode times %j at %s", (dts, timescale, rate) => {
    const trak: Mp4Trak = { samples: dts.map((d) => sample(d, d, { timescale })) };
    expect(mp4NominalRate(trak)).toEqual(rate);
  });

  test("no timescale or no positive step gives no nominal rate", () => {
    expect(mp4NominalRate({ samples: [] })).toBeNull();
    expect(mp4NominalRate({ samples: [sample(0, 0, { duration: 0 })] })).toBeNull();
  });

  const matrix = (deg: number): number[] => {
    const r = (deg * Math.PI) / 180;
    return [Math.cos(r) * 65536, Math.sin(r) * 65536, 0, -Math.sin(r) * 65536, Math.cos(r) * 65536, 0, 0, 0, 1 << 30];
  };
  test.each([
    [0, 0],
    [90, 90],
    [-90, 270],
    [180, 180],
    [350, 0],
    [45, 0],
    [135, 90],
    [316, 0],
    [314, 270],
  ])("a matrix turned %s° gives %s", (deg, rotation) => {
    expect(trackRotation(matrix(deg))).toBe(rotation);
  });
  test("a short matrix gives 0", () => {
    expect(trackRotation([0, 65536, 0, 0])).toBe(0);
    expect(trackRotation(undefined)).toBe(0);
  });
});

describe("probeMedia", () => {
  test("audio-only media", async () => {
    const p = await probeMedia(new MemorySource(files["audio-only.m4a"]), { now: () => new Date(Date.UTC(2026, 0, 2, 3, 4, 5)) });
    expect(p).toEqual({
      media: {
        durationSec: p.media.durationSec,
        hasVideo: false,
        hasAudio: true,
        width: 0,
        height: 0,
        frameRate: { num: 24, den: 1 },
        isVfr: false,
        nbFrames: null,
        rotation: 0,
        pixelAspect: { num: 1, den: 1 },
        startTimecode: null,
        videoTrackCount: 0,
        audioTrackCount: 1,
        probe: { prober: "browser-index", at: "2026-01-02T03:04:05.000Z", vfrBasis: "insufficient" },
      },
      ptsTable: null,
      rotation: 0,
      pixelAspect: { num: 1, den: 1 },
      startTimecode: null,
      videoTrackCount: 0,
      audioTrackCount: 1,
    });
    expect(p.media.durationSec).toBeGreaterThan(0.9);
  });

  test("video media carries the codec, frame count and provenance", async () => {
    const p = await probeMedia(new MemorySource(files["timecode-df.mov"]), { now: () => new Date(0) });
    expect(p.media).toMatchObject({
      hasVideo: true,
      hasAudio: false,
      width: 160,
      height: 90,
      frameRate: { num: 30000, den: 1001 },
      nbFrames: 30,
      startTimecode: "00:59:59;28",
      probe: { prober: "browser-index", at: "1970-01-01T00:00:00.000Z", vfrBasis: "pts" },
    });
    expect(p.startTimecode).toBe("00:59:59;28");
  });
});

describe("counts and sizes checked before mp4box sees them", () => {
  /** The offset of the first `type` box after `after` that `pick` accepts (its size field). */
  function boxAt(bytes: Uint8Array, type: string, pick: (at: number) => boolean = () => true): number {
    for (let at = find(bytes, type); ; at = find(bytes, type, at + 4)) if (pick(at - 4)) return at - 4;
  }
  const view = (bytes: Uint8Array) => new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);

  test("a constant-size stsz whose samples cannot fit in the file", async () => {
    const bytes = files["timecode-df.mov"].slice();
    // The timecode track's samples have one size, given once; the video's are listed.
    const at = boxAt(bytes, "stsz", (a) => view(bytes).getUint32(a + 12) !== 0);
    view(bytes).setUint32(at + 16, 268_435_457);
    const err = await failure(bytes);
    expect([err.code, err.message]).toEqual([
      "malformed",
      `this MP4/MOV file is malformed (moov/trak/mdia/minf/stbl/stsz at byte ${at}: 268435457 samples of 4 bytes cannot fit in a file of ${bytes.length} bytes).`,
    ]);
  });

  test("a table count its box cannot hold", async () => {
    const bytes = files["r25.mp4"].slice();
    const at = boxAt(bytes, "stts");
    const size = view(bytes).getUint32(at);
    view(bytes).setUint32(at + 12, 0x7fffffff);
    const err = await failure(bytes);
    expect(err.message).toBe(
      `this MP4/MOV file is malformed (moov/trak/mdia/minf/stbl/stts at byte ${at}: 2147483647 entries need ${8 + 8 * 0x7fffffff} bytes but the box holds ${size - 8}).`,
    );
  });

  test("a box past its parent", async () => {
    const bytes = files["r25.mp4"].slice();
    const at = boxAt(bytes, "stsd");
    view(bytes).setUint32(at, 0x10000);
    const err = await failure(bytes);
    expect(err.message).toMatch(
      new RegExp(
        `^this MP4/MOV file is malformed \\(moov/trak/mdia/minf/stbl/stsd at byte ${at}: it claims 65536 bytes but only \\d+ are left in moov/trak/mdia/minf/stbl\\)\\.$`,
      ),
    );
  });

  test("a sample-group box the probe never reads does not reach mp4box", async () => {
    const bytes = files["h264-aac-front.mp4"].slice();
    const at = boxAt(bytes, "sgpd");
    // Version 1, default length 0: each entry's length is read from the data, at face value.
    bytes[at + 8] = 1;
    view(bytes).setUint32(at + 16, 0);
    view(bytes).setUint32(at + 20, 0x7fffffff);
    const r = await demuxFile(new MemorySource(bytes));
    expect(r.audio?.samples.length).toBeGreaterThan(0);
  });

  test("a read longer than the stream fails before its buffer is made", () => {
    const stream = new DataStream(new ArrayBuffer(8));
    expect(() => stream.readUint8Array(0xffffffff)).toThrow(/^a read of 4294967295 × 1 bytes with 8 left$/);
    expect(() => stream.readUint32Array(3)).toThrow(RangeError);
    expect([...stream.readUint8Array(8)]).toEqual(new Array(8).fill(0));
  });
});
