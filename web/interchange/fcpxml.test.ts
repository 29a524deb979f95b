import { describe, expect, it } from "vitest";
import { attrValue, fcpxmlTimeAt, sequenceToFcpxml } from "./fcpxml";
import { fcpxmlTime } from "./time";
import { xmlAttr } from "./xml";
import { XmlNode } from "./xmlnode";
import {
  clip,
  makeDoc,
  meta,
  mixedRatePairs,
  noteSkipped,
  SHARED_DATA_MISSING,
  sharedData,
  sharedDataDir,
  track,
  transition,
  videoInfo,
  writerInput,
  xmllint,
  type Fixture,
} from "./testing/fixture";
import type { ExportTarget } from "./types";

const codes = (ws: Array<{ code: string; subject?: string }>) => ws.map((w) => (w.subject ? `${w.code} ${w.subject}` : w.code));

function write(f: Fixture, target: ExportTarget = "fcp") {
  const r = sequenceToFcpxml(writerInput(f, { target }));
  if (sharedDataDir) {
    expect(xmllint(r.text, sharedData("fcpxml", target === "resolve" ? "FCPXMLv1_10.dtd" : "FCPXMLv1_11.dtd"))).toBe("");
  } else {
    expect(xmllint(r.text)).toBe("");
    noteSkipped(`FCPXML DTD validation ${SHARED_DATA_MISSING}`);
  }
  return r;
}

/** The spine's lines, without indentation. */
function spine(text: string): string[] {
  const lines = text.split("\n");
  const a = lines.findIndex((l) => /^\s*<spine/.test(l));
  const b = lines.findIndex((l, i) => i > a && /^ {10}<\/spine>/.test(l));
  return lines.slice(a, b < 0 ? a + 1 : b + 1).map((l) => l.trim());
}

const info = videoInfo();

describe("sequenceToFcpxml", () => {
  it("writes an empty sequence with its formats, assets and an empty spine", () => {
    const f = makeDoc({ metas: { m: meta("m.mov", info) } });
    const r = write(f);
    expect(spine(r.text)).toEqual(["<spine/>"]);
    expect(r.text).toContain('<asset id="r2" name="m.mov"');
    expect(r.text).toContain('<fcpxml version="1.11">');
  });

  it("connects clips of an upper track to one gap when the primary track is empty", () => {
    const f = makeDoc({
      tracks: [track("V1", "video", 0), track("V2", "video", 1)],
      clips: [clip("a", "V2", "m", 10, 20), clip("b", "V2", "m", 40, 10)],
      metas: { m: meta("m.mov", info) },
    });
    expect(spine(write(f).text)).toEqual([
      "<spine>",
      '<gap name="Gap" offset="0s" start="3600s" duration="25/12s">',
      // 3600s plus the record start.
      '<asset-clip ref="r2" lane="1" offset="43205/12s" name="a" start="0s" duration="5/6s" srcEnable="video"/>',
      '<asset-clip ref="r2" lane="1" offset="10805/3s" name="b" start="0s" duration="5/12s" srcEnable="video"/>',
      "</gap>",
      "</spine>",
    ]);
  });

  it.each([
    [5, 'offset="49/12s" duration="5/24s"'],
    [4, 'offset="49/12s" duration="1/6s"'],
  ])("places a %d-frame dissolve at 100 where the timeline has it", (dur, attrs) => {
    const f = makeDoc({
      clips: [clip("a", "V1", "m", 0, 100, { srcIn: 10 }), clip("b", "V1", "m", 100, 100, { srcIn: 200 })],
      transitions: [transition("t", "V1", 100, dur)],
      metas: { m: meta("m.mov", info) },
    });
    const r = write(f);
    const s = spine(r.text);
    expect(s[2]).toBe(`<transition name="Cross Dissolve" ${attrs}>`);
    expect(s[1]).toMatch(/^<asset-clip ref="r2" offset="0s" name="a"/);
    expect(s[5]).toMatch(/^<asset-clip ref="r2" offset="25\/6s" name="b"/);
    expect(r.warnings).toEqual([]);
  });

  it("reports an off-centre transition without handles once", () => {
    const f = makeDoc({
      clips: [clip("a", "V1", "m", 0, 100, { srcIn: 380 }), clip("b", "V1", "m", 100, 100, { srcIn: 0 })],
      transitions: [transition("t", "V1", 100, 10, { alignment: "start" }), transition("u", "V1", 200, 10)],
      metas: { m: meta("m.mov", info) },
    });
    expect(write(f).warnings).toEqual([
      {
        code: "TRANSITIONS_APPROXIMATED",
        message: '"Cross Dissolve" at frame 100 is start-aligned; Final Cut centres every transition on its cut',
        subject: "t",
      },
      {
        code: "TRANSITIONS_APPROXIMATED",
        message: '"Cross Dissolve" at frame 200 has no media handles for the host to fill it from; it will be shortened',
        subject: "u",
      },
    ]);
  });

  it("gives clips a format for the resolve target only, and never to audio-only media", () => {
    const wav = videoInfo({ hasVideo: false, width: 0, height: 0 });
    const f = makeDoc({
      clips: [clip("v", "V1", "m", 0, 10), clip("a", "A1", "m", 0, 10), clip("w", "A1", "w", 10, 10)],
      metas: { m: meta("m.mov", info), w: meta("w.wav", wav) },
    });
    const resolve = write(f, "resolve").text;
    expect(resolve).toContain('<fcpxml version="1.10">');
    expect(resolve.match(/<asset-clip [^>]*format="r1"/g)).toHaveLength(2);
    expect(resolve).toMatch(/<asset-clip [^>]*name="w" start="0s" duration="5\/12s"\/>/);
    expect(resolve).toContain('<asset id="r3" name="w.wav" start="0s" duration="20s" hasVideo="0" hasAudio="1"');
    expect(write(f, "fcp").text).not.toMatch(/<asset-clip [^>]*format=/);
  });

  it("keeps media times in the media's rate and clip durations in the sequence's", () => {
    const ntsc = videoInfo({ frameRate: { num: 30000, den: 1001 }, nbFrames: 300 });
    const f = makeDoc({
      clips: [clip("a", "V1", "n", 0, 24, { srcIn: 30 }), clip("b", "V1", "n", 24, 24, { srcIn: 90 })],
      metas: { n: meta("n.mov", ntsc, { sourceTcFrames: 30 }) },
    });
    const r = write(f);
    expect(r.text).toContain('start="1001/1000s" duration="1001/100s"');
    expect(r.text).toContain('name="a" start="1001/500s" duration="1s"');
    expect(codes(r.warnings)).toEqual(["MIXED_RATES n"]);
    expect(r.text).toContain('format="r3"');
    expect(r.text).toContain('frameDuration="1001/30000s"');
    expect(r.text).toContain('name="FFVideoFormat1080p2997"');
  });

  it("attaches markers to the primary item under them or drops them", () => {
    const f = makeDoc({
      tracks: [track("V1", "video", 0), track("V2", "video", 1)],
      clips: [clip("a", "V1", "m", 0, 24), clip("up", "V2", "m", 0, 96)],
      markers: [
        { id: "k1", frame: 12, label: "in", color: "#FFC53D" },
        { id: "k2", frame: 48, label: "out", color: "#FFC53D" },
      ],
      metas: { m: meta("m.mov", info, { path: "" }) },
    });
    const r = write(f);
    expect(r.text).toContain('<marker start="1/2s" duration="1/24s" value="in"/>');
    expect(r.text).toContain('src="./m.mov"');
    expect(r.warnings.map((w) => w.message)).toEqual([
      'media "m.mov" has no file path — the host will import it offline',
      "marker colours have no FCPXML equivalent (Final Cut colours markers by state)",
      'marker "out" at frame 48 sits outside every clip and cannot be attached',
    ]);
  });

  it("raises its warning table", () => {
    const f = makeDoc({
      tracks: [track("V1", "video", 0, { locked: true }), track("A1", "audio", 0, { solo: true, muted: true })],
      clips: [
        clip("v", "V1", "m", 0, 10, {
          linkedGroupId: "g",
          transform: {
            scaleX: 1,
            scaleY: 1,
            positionX: 0,
            positionY: 0,
            rotation: 10,
            anchorX: 0.1,
            anchorY: 0,
            cropLeft: 0,
            cropRight: 0,
            cropTop: 0,
            cropBottom: 0,
            fit: "letterbox",
          },
          color: { exposure: 0, contrast: 1, saturation: 1, temperature: 0, tint: 0.2 },
          speed: { num: 1, den: 2 },
          keyframes: { opacity: [{ id: "k", offset: 0, value: 1, interp: "linear", bezier: null }] },
        }),
        clip("a", "A1", "m", 0, 10, { linkedGroupId: "g" }),
      ],
      deliverables: [
        {
          id: "d1",
          name: "A",
          kind: "video",
          audio: null,
          width: 1080,
          height: 1080,
          fit: "crop",
          bitrate: null,
          overrides: {},
          opacityOverrides: {},
        },
        {
          id: "d2",
          name: "B",
          kind: "video",
          audio: null,
          width: 720,
          height: 1280,
          fit: "crop",
          bitrate: null,
          overrides: {},
          opacityOverrides: {},
        },
      ],
      metas: { m: meta("m.mov", videoInfo({ isVfr: true, frameRate: { num: 25, den: 1 } })) },
    });
    const r = write(f);
    expect(codes(r.warnings)).toEqual([
      "DELIVERABLES_DROPPED",
      "UNSUPPORTED_FEATURE m",
      "MIXED_RATES m",
      "TRACK_STATE_DROPPED V1",
      "TRACK_STATE_DROPPED A1",
      "LINKS_DROPPED",
      "TRANSFORM_APPROXIMATED v",
      "COLOR_DROPPED v",
      "SPEED_DROPPED v",
      "KEYFRAMES_DROPPED v",
    ]);
    expect(r.warnings[0].message).toBe(
      "2 deliverable formats (and their per-clip framing) are not written — export a .lwkx bundle to keep them",
    );
    expect(r.text).toMatch(
      /<asset-clip ref="r2" lane="-1" offset="0s" name="a" start="0s" duration="5\/12s" enabled="0" srcEnable="audio"\/>/,
    );
  });

  it("writes modDate only from an ISO time and refuses a broken rate", () => {
    const f = makeDoc({ metas: {} });
    expect(sequenceToFcpxml(writerInput(f, { now: "yesterday" })).text).toContain('<project name="Demo Cut">');
    expect(() => sequenceToFcpxml(writerInput(makeDoc({ settings: { frameRate: { num: 24, den: -1 } }, metas: {} })))).toThrow(RangeError);
  });

  it("writes each clip's own volume and blend where clips of one lane share or mix them", () => {
    const grade = { exposure: 0.5, contrast: 1, saturation: 1, temperature: 0, tint: 0 };
    const f = makeDoc({
      tracks: [track("V1", "video", 0), track("A1", "audio", 0)],
      clips: [
        clip("v1", "V1", "m", 0, 24, { opacity: 0.5 }),
        clip("v2", "V1", "m", 24, 24, { opacity: 0.25 }),
        clip("v3", "V1", "m", 48, 24, { opacity: 0.5, color: grade }),
        clip("v4", "V1", "m", 72, 24),
        clip("v5", "V1", "m", 96, 24, { opacity: 0.5 }),
        // Connected to v1 on a lane of their own.
        clip("a1", "A1", "m", 0, 6, { gainDb: -3 }),
        clip("a2", "A1", "m", 6, 6, { gainDb: 6 }),
        clip("a3", "A1", "m", 12, 6),
        clip("a4", "A1", "m", 18, 6, { gainDb: -3 }),
      ],
      metas: { m: meta("m.mov", info) },
    });
    const lines = spine(write(f).text);
    // The lines inside a clip, up to its end or its first connected clip.
    const body = (name: string) => {
      const i = lines.findIndex((l) => l.includes(`name="${name}"`));
      if (lines[i].endsWith("/>")) return [];
      const out: string[] = [];
      for (let k = i + 1; lines[k] !== "</asset-clip>" && !lines[k].startsWith("<asset-clip"); k++) out.push(lines[k]);
      return out;
    };
    expect(body("v1")).toEqual(['<adjust-blend amount="0.5"/>']);
    expect(body("v2")).toEqual(['<adjust-blend amount="0.25"/>']);
    expect(body("v3")).toEqual([
      '<adjust-blend amount="0.5"/>',
      '<filter-video ref="r3" name="Color Adjustments">',
      '<param name="Exposure" value="0.5"/>',
      '<param name="Contrast" value="0"/>',
      '<param name="Saturation" value="0"/>',
      "</filter-video>",
    ]);
    expect(body("v4")).toEqual([]);
    expect(body("v5")).toEqual(['<adjust-blend amount="0.5"/>']);
    expect(["a1", "a2", "a3", "a4"].map(body)).toEqual([
      ['<adjust-volume amount="-3dB"/>'],
      ['<adjust-volume amount="6dB"/>'],
      [],
      ['<adjust-volume amount="-3dB"/>'],
    ]);
  });

  it("writes times and attribute values as the general forms do", () => {
    const rates = [
      { num: 24, den: 1 },
      { num: 30000, den: 1001 },
      { num: 48, den: 2 },
      { num: 29.97, den: 1 },
      { num: 90000, den: 1 },
    ];
    const frames = [0, -0.4, 1, 12.7, -25, 24, 48000, 1001, 2 ** 31 + 5, 2 ** 53 + 7, -(2 ** 60), NaN, Infinity];
    for (const rate of rates) {
      const at = fcpxmlTimeAt(rate);
      // Twice: the second call reads what the first one kept.
      for (const f of [...frames, ...frames]) expect([rate, f, at(f)]).toEqual([rate, f, fcpxmlTime(f, rate)]);
    }
    for (const text of [
      "shot 1",
      "",
      "a & b",
      "<x>",
      'say "hi"',
      "it's",
      "ctl\u0001x\u001F",
      "tab\tlf\ncr\r",
      "é ü 日本",
      "\uFFFE\uFFFF",
    ]) {
      expect(' name="' + attrValue(text) + '"').toBe(xmlAttr("name", text));
    }
  });

  // Every item connected to a primary clip counts from that clip's start, which
  // is written on its media's grid: the item must still read at its own record frame.
  type Q = [bigint, bigint];
  const seconds = (t: string): Q => {
    const m = /^(-?\d+)(?:\/(\d+))?s$/.exec(t);
    if (!m) throw new Error(`not a time: ${t}`);
    return [BigInt(m[1]), BigInt(m[2] ?? 1)];
  };
  const plus = (a: Q, b: Q): Q => [a[0] * b[1] + b[0] * a[1], a[1] * b[1]];
  const minus = (a: Q, b: Q): Q => plus(a, [-b[0], b[1]]);
  // The sequence's timeline begins at its tcStart: its first frame is there,
  // and what is connected keeps counting in its parent's own time.
  it.each([
    ["23.976 from 00:59:59:00", { num: 24000, den: 1001 }, false, 86_376],
    ["24 from 01:00:00:00", { num: 24, den: 1 }, false, 86_400],
    ["25 from 00:00:10:00", { num: 25, den: 1 }, false, 250],
    ["29.97 DF from 01:00:00;00", { num: 30000, den: 1001 }, true, 107_892],
    ["30 from 00:10:00:00", { num: 30, den: 1 }, false, 18_000],
  ])("counts the primary storyline's offsets from tcStart at %s", (_, rate, dropFrame, start) => {
    const f = makeDoc({
      settings: { frameRate: rate, dropFrame, startTcFrames: start },
      tracks: [track("V1", "video", 0), track("V2", "video", 1)],
      clips: [
        clip("a", "V1", "m", 0, 24),
        clip("b", "V1", "m", 24, 30, { srcIn: 100 }),
        clip("c", "V1", "m", 70, 10, { srcIn: 300 }),
        clip("up", "V2", "m", 30, 5, { srcIn: 50 }),
      ],
      transitions: [transition("x", "V1", 24, 6)],
      markers: [{ id: "k", frame: 40, label: "k", color: "#ff0000" }],
      metas: { m: meta("m.mov", videoInfo({ frameRate: rate, nbFrames: 5000 }), { sourceTcFrames: 7 }) },
    });
    const root = XmlNode.parse(write(f).text)!;
    const frame = (t: string) => {
      const [n, d] = seconds(t);
      const num = n * BigInt(rate.num);
      const den = d * BigInt(rate.den);
      expect(num % den, `${t} is on a frame`).toBe(0n);
      return Number(num / den);
    };
    expect(frame(root.firstDescendant("sequence")!.attr("tcStart")!)).toBe(start);
    const items = root.firstDescendant("spine")!.children;
    expect(items.map((i) => [i.name, frame(i.attr("offset")!) - start])).toEqual([
      ["asset-clip", 0],
      ["transition", 21],
      ["asset-clip", 24],
      ["gap", 54],
      ["asset-clip", 70],
    ]);
    // The connected clip and the marker sit in clip b's own time, which starts at its source frame.
    const b = items[2];
    const inB = (t: string) => frame(t) - frame(b.attr("start")!) + frame(b.attr("offset")!) - start;
    expect(inB(b.firstDescendant("asset-clip")!.attr("offset")!)).toBe(30);
    expect(inB(b.firstDescendant("marker")!.attr("start")!)).toBe(40);
    expect(frame(b.firstDescendant("asset-clip")!.attr("offset")!)).toBe(7 + 100 + 6);
  });

  it.each(mixedRatePairs())("lands every connected item of a parent of %s on its record frame", (_, mediaRate, seqRate) => {
    const f = makeDoc({
      settings: { frameRate: seqRate },
      tracks: [track("V1", "video", 0), track("V2", "video", 1), track("V3", "video", 2), track("A1", "audio", 0)],
      clips: [
        clip("p", "V1", "m", 0, 60, { srcIn: 7 }),
        clip("q", "V1", "m", 60, 60, { srcIn: 101 }),
        clip("up1", "V2", "s", 10, 5),
        clip("up2", "V2", "s", 75, 5),
        clip("sl1", "V3", "s", 70, 20, { srcIn: 50 }),
        clip("sl2", "V3", "s", 90, 20, { srcIn: 50 }),
        clip("a1", "A1", "m", 30, 5, { srcIn: 3 }),
        clip("a2", "A1", "m", 91, 5, { srcIn: 13 }),
      ],
      transitions: [transition("x", "V3", 90, 6)],
      markers: [
        { id: "k1", frame: 20, label: "k1", color: "#FFC53D" },
        { id: "k2", frame: 83, label: "k2", color: "#FFC53D" },
      ],
      metas: {
        m: meta("m.mov", videoInfo({ frameRate: mediaRate, nbFrames: 2000 }), { sourceTcFrames: 11 }),
        s: meta("s.mov", videoInfo({ frameRate: seqRate, nbFrames: 2000 })),
      },
    });
    const root = XmlNode.parse(write(f).text)!;
    // A whole number only when the time is exactly on a sequence frame.
    const frameAt = ([num, den]: Q) => {
      const n = num * BigInt(seqRate.num);
      const d = den * BigInt(seqRate.den);
      return n % d === 0n ? Number(n / d) : Number(n) / Number(d);
    };
    const landed: Record<string, number> = {};
    for (const parent of root.firstDescendant("spine")!.children) {
      const origin = seconds(parent.attr("start") ?? "0s");
      const at = seconds(parent.attr("offset")!);
      const inSequence = (t: string) => frameAt(plus(at, minus(seconds(t), origin)));
      for (const c of parent.children) {
        if (c.name === "asset-clip") landed[c.attr("name")!] = inSequence(c.attr("offset")!);
        if (c.name === "spine") landed["storyline"] = inSequence(c.attr("offset")!);
        if (c.name === "marker") landed[c.attr("value")!] = inSequence(c.attr("start")!);
      }
    }
    expect(landed).toEqual({ up1: 10, up2: 75, storyline: 70, a1: 30, a2: 91, k1: 20, k2: 83 });
  });
});
