import { describe, expect, it } from "vitest";
import { clip, demoFixture, makeDoc, meta, track, transition, videoInfo, writerInput } from "./testing/fixture";
import { premiereTicks } from "./time";
import { levelFromDb, sequenceToXmeml } from "./xmeml";
import { parseXmeml } from "./xmeml/import";

const codes = (ws: Array<{ code: string; subject?: string }>) => ws.map((w) => (w.subject ? `${w.code} ${w.subject}` : w.code));

/** The inner lines of the first element called `name` (indentation kept). */
function block(text: string, name: string, nth = 0): string {
  const lines = text.split("\n");
  let seen = -1;
  for (let i = 0; i < lines.length; i++) {
    if (!new RegExp(`^\\s*<${name}[ >/]`).test(lines[i])) continue;
    if (++seen < nth) continue;
    const pad = lines[i].match(/^\s*/)![0];
    if (lines[i].endsWith("/>") || lines[i].includes(`</${name}>`)) return lines[i].trim();
    const end = lines.findIndex((l, j) => j > i && l === `${pad}</${name}>`);
    return lines
      .slice(i, end + 1)
      .map((l) => l.slice(pad.length))
      .join("\n");
  }
  return "";
}

describe("sequenceToXmeml", () => {
  it("defines a file once and leaves unused media out", () => {
    const info = videoInfo();
    const f = makeDoc({
      clips: [clip("a", "V1", "m1", 0, 10), clip("b", "V1", "m1", 20, 10)],
      metas: { m1: meta("one.mov", info), unused: meta("unused.mov", info) },
    });
    const { text } = sequenceToXmeml(writerInput(f));
    expect(block(text, "file", 1)).toBe('<file id="file-1"/>');
    expect(text.match(/<file id="file-1">/g)).toHaveLength(1);
    expect(text).not.toContain("unused.mov");
  });

  it("places transition items by their zone, before the clip that starts with them", () => {
    const info = videoInfo();
    const f = makeDoc({
      clips: [clip("a", "V1", "m", 0, 100), clip("b", "V1", "m", 100, 100, { srcIn: 100 }), clip("c", "V1", "m", 200, 100, { srcIn: 200 })],
      transitions: [transition("t1", "V1", 100, 5), transition("t2", "V1", 200, 5, { alignment: "start" })],
      metas: { m: meta("m.mov", info) },
    });
    const { text } = sequenceToXmeml(writerInput(f));
    const order = [...text.matchAll(/<(clipitem) id="(clipitem-\d)"|<start>(\d+)<\/start>\n\s*<end>(\d+)<\/end>\n\s*<alignment>/g)].map(
      (m) => (m[1] ? m[2] : `${m[3]}-${m[4]}`),
    );
    expect(order).toEqual(["clipitem-1", "98-103", "clipitem-2", "200-205", "clipitem-3"]);
  });

  it("writes tick counts exactly, whatever their size and zeros", () => {
    // 24 fps: 10,584,000,000 ticks a frame; 30000/1001: 8,475,667,200.
    const cases: Array<[{ num: number; den: number }, number]> = [
      [{ num: 24, den: 1 }, 0],
      [{ num: 24, den: 1 }, 25],
      [{ num: 24, den: 1 }, 26],
      [{ num: 24, den: 1 }, 6],
      [{ num: 24, den: 1 }, 851_000],
      [{ num: 30000, den: 1001 }, 1],
      [{ num: 30000, den: 1001 }, 4],
      [{ num: 30000, den: 1001 }, 125],
      [{ num: 30000, den: 1001 }, 1_062_734],
    ];
    for (const [rate, srcIn] of cases) {
      const f = makeDoc({
        settings: { frameRate: rate },
        clips: [clip("a", "V1", "m", 0, 10, { srcIn })],
        metas: { m: meta("m.mov", videoInfo({ frameRate: rate, nbFrames: 2_000_000 })) },
      });
      const text = sequenceToXmeml(writerInput(f, { target: "premiere" })).text;
      expect(text).toContain(`<pproTicksIn>${premiereTicks(srcIn, rate)}</pproTicksIn>`);
      expect(text).toContain(`<pproTicksOut>${premiereTicks(srcIn + 10, rate)}</pproTicksOut>`);
    }
  });

  it("writes the dialect's extras", () => {
    const f = demoFixture();
    const premiere = sequenceToXmeml(writerInput(f, { target: "premiere" })).text;
    const resolve = sequenceToXmeml(writerInput(f, { target: "resolve" })).text;
    expect(premiere).toContain("<uuid>00000000-0000-0000-0000-000000000000</uuid>");
    expect(sequenceToXmeml(writerInput(f, { target: "premiere", idFactory: () => "u-1" })).text).toContain("<uuid>u-1</uuid>");
    for (const tag of ["uuid", "pproTicksIn", "masterclipid", "outputchannelindex", "logginginfo", "labels", "color"]) {
      expect(premiere).toContain(`<${tag}>`);
      expect(resolve).not.toContain(`<${tag}>`);
    }
    expect([...premiere.matchAll(/<outputchannelindex>(\d)</g)].map((m) => m[1])).toEqual(["1", "2"]);
    expect(block(premiere, "color")).toBe(
      ["<color>", "  <alpha>0</alpha>", "  <red>65535</red>", "  <green>50629</green>", "  <blue>15677</blue>", "</color>"].join("\n"),
    );
    const fcp = sequenceToXmeml(writerInput(f, { target: "fcp" })).text;
    // The outgoing clip ends at the dissolve's cut, the incoming one starts there.
    expect(block(fcp, "clipitem", 0)).toContain("<end>-1</end>");
    expect(block(fcp, "clipitem", 1)).toContain("<start>-1</start>");
    expect(premiere).not.toContain("<start>-1</start>");
  });

  it("writes the fcp dialect's -1 edges only where a reader gets the same frame back", () => {
    const pal = videoInfo({ frameRate: { num: 25, den: 1 }, nbFrames: 5000 });
    const f = makeDoc({
      clips: [
        clip("a", "V1", "m", 0, 50),
        // After a gap, with a start-aligned fade-in: its start must stay a number.
        clip("b", "V1", "m", 100, 50, { srcIn: 100 }),
        // Cross-rate source: out - in is not its length, so its end stays a number.
        clip("c", "V1", "p", 150, 50),
        clip("d", "V1", "m", 200, 50, { srcIn: 300 }),
      ],
      transitions: [transition("fade", "V1", 100, 10, { alignment: "start" }), transition("x", "V1", 200, 10)],
      metas: { m: meta("m.mov", videoInfo({ nbFrames: 5000 })), p: meta("p.mov", pal) },
    });
    const { text } = sequenceToXmeml(writerInput(f, { target: "fcp" }));
    const edges = [0, 1, 2, 3].map((i) => {
      const b = block(text, "clipitem", i);
      return `${b.match(/<start>(-?\d+)/)![1]} ${b.match(/<end>(-?\d+)/)![1]}`;
    });
    expect(edges).toEqual(["0 50", "100 150", "150 200", "-1 250"]);
    const back = parseXmeml(text);
    if ("error" in back) throw new Error(back.error.message);
    expect(back.doc.clipsOf(back.doc.tracksOf("video")[0].id).map((c) => `${c.recStart}+${c.recDur}`)).toEqual([
      "0+50",
      "100+50",
      "150+50",
      "200+50",
    ]);
  });

  // A clip at source 40 after a centred dissolve at 100: its "-1" start lies
  // at the dissolve's start, so its in moves back by the head in its own frames.
  const NTSC = { num: 30000, den: 1001 };
  const R23 = { num: 24000, den: 1001 };
  const R24 = { num: 24, den: 1 };
  const R25 = { num: 25, den: 1 };
  const R30 = { num: 30, den: 1 };
  it.each<[string, { num: number; den: number }, { num: number; den: number }, number, number]>([
    ["23.976 in 29.97, 10 frames", R23, NTSC, 10, 36],
    ["23.976 in 29.97, 30 frames", R23, NTSC, 30, 28],
    ["24 in 29.97, 10 frames", R24, NTSC, 10, 36],
    ["24 in 29.97, 30 frames", R24, NTSC, 30, 28],
    ["25 in 29.97, 30 frames", R25, NTSC, 30, 27],
    ["23.976 in 30, 30 frames", R23, R30, 30, 28],
    ["24 in 30, 10 frames", R24, R30, 10, 36],
    ["25 in 30, 30 frames", R25, R30, 30, 27],
    ["29.97 in 29.97, 30 frames", NTSC, NTSC, 30, 25],
  ])("writes the fcp dialect's head under a dissolve in the clip's own frames: %s", (_, mediaRate, seqRate, d, wantIn) => {
    const f = makeDoc({
      settings: { frameRate: seqRate },
      tracks: [track("V1", "video", 0)],
      clips: [clip("a", "V1", "s", 0, 100, { srcIn: 10 }), clip("b", "V1", "m", 100, 50, { srcIn: 40 })],
      transitions: [transition("x", "V1", 100, d)],
      metas: {
        s: meta("s.mov", videoInfo({ frameRate: seqRate, nbFrames: 1000 })),
        m: meta("m.mov", videoInfo({ frameRate: mediaRate, nbFrames: 1000 })),
      },
    });
    const b = block(sequenceToXmeml(writerInput(f, { target: "fcp" })).text, "clipitem", 1);
    expect([b.match(/<start>(-?\d+)/)![1], b.match(/<in>(-?\d+)/)![1]]).toEqual(["-1", String(wantIn)]);
  });

  it("keeps a number for the start of a clip whose head in its own frames is too short", () => {
    // 12 sequence frames of head are 10 frames of 24 fps media in 29.97: 9 are not enough, 10 are.
    const doc = (srcIn: number) =>
      makeDoc({
        settings: { frameRate: NTSC },
        tracks: [track("V1", "video", 0)],
        clips: [clip("a", "V1", "s", 0, 100), clip("b", "V1", "m", 100, 50, { srcIn })],
        transitions: [transition("x", "V1", 100, 24)],
        metas: {
          s: meta("s.mov", videoInfo({ frameRate: NTSC, nbFrames: 1000 })),
          m: meta("m.mov", videoInfo({ frameRate: R24, nbFrames: 1000 })),
        },
      });
    const edge = (srcIn: number) => {
      const b = block(sequenceToXmeml(writerInput(doc(srcIn), { target: "fcp" })).text, "clipitem", 1);
      return `${b.match(/<start>(-?\d+)/)![1]} ${b.match(/<in>(-?\d+)/)![1]}`;
    };
    expect([edge(9), edge(10)]).toEqual(["100 9", "-1 0"]);
  });

  it("writes drop frame only at 30 and 60, and file timecodes non-drop", () => {
    const ntsc = { num: 30000, den: 1001 };
    const f = makeDoc({
      settings: { frameRate: ntsc, dropFrame: true, startTcFrames: 1800 },
      clips: [clip("a", "V1", "m", 0, 10)],
      metas: { m: meta("m.mov", videoInfo({ frameRate: ntsc }), { sourceTcFrames: 1800 }) },
    });
    const { text } = sequenceToXmeml(writerInput(f));
    expect(
      [...text.matchAll(/<string>(.*)<\/string>\n\s*<frame>\d+<\/frame>\n\s*<displayformat>(\w+)/g)].map((m) => `${m[1]} ${m[2]}`),
    ).toEqual(["00:01:00;02 DF", "00:01:00:00 NDF"]);
    const pal = makeDoc({ settings: { frameRate: { num: 25, den: 1 }, dropFrame: true }, metas: {} });
    const r = sequenceToXmeml(writerInput(pal));
    expect(r.text).toContain("<displayformat>NDF</displayformat>");
    expect(codes(r.warnings)).toEqual(["UNSUPPORTED_FEATURE dropFrame"]);
  });

  it("writes levels, clamps at +12 dB and leaves untouched clips without filters", () => {
    expect([levelFromDb(-6), levelFromDb(12), levelFromDb(0)]).toEqual([0.501187, 3.981072, 1]);
    const info = videoInfo();
    const f = makeDoc({
      clips: [clip("v", "V1", "m", 0, 10), clip("loud", "A1", "m", 0, 10, { gainDb: 15, label: "Loud" })],
      metas: { m: meta("m.mov", info) },
    });
    const r = sequenceToXmeml(writerInput(f));
    expect(block(r.text, "clipitem", 0)).not.toContain("<filter>");
    expect(block(r.text, "clipitem", 1)).toContain("<value>3.981072</value>");
    expect(r.warnings).toEqual([
      {
        code: "GAIN_DROPPED",
        message: 'clip "Loud" is +15dB; xmeml\'s audiolevels filter tops out at +12dB — the gain was clamped',
        subject: "loud",
      },
    ]);
  });

  it("links every member of a group from each member", () => {
    const { text } = sequenceToXmeml(writerInput(demoFixture()));
    const v = block(text, "clipitem", 0);
    expect(v.match(/<link>/g)).toHaveLength(2);
    expect(block(v, "link", 1)).toBe(
      [
        "<link>",
        "  <linkclipref>clipitem-4</linkclipref>",
        "  <mediatype>audio</mediatype>",
        "  <trackindex>1</trackindex>",
        "  <clipindex>1</clipindex>",
        "  <groupindex>1</groupindex>",
        "</link>",
      ].join("\n"),
    );
  });

  it("raises its warnings in order: sequence, tracks, media, clips", () => {
    const odd = videoInfo({ frameRate: { num: 12, den: 1 }, isVfr: true });
    const f = makeDoc({
      settings: { frameRate: { num: 18, den: 1 } },
      tracks: [track("V1", "video", 0, { solo: true }), track("A1", "audio", 0)],
      clips: [
        clip("c1", "V1", "m1", 0, 10, {
          label: "bad\u0001name",
          transform: {
            scaleX: -1,
            scaleY: 1,
            positionX: 0,
            positionY: 0,
            rotation: 0,
            anchorX: 0.2,
            anchorY: 0,
            cropLeft: 0,
            cropRight: 0,
            cropTop: 0,
            cropBottom: 0,
            fit: "letterbox",
          },
          color: { exposure: 0, contrast: 1, saturation: 1, temperature: 0.1, tint: 0 },
          speed: { num: 2, den: 1 },
          keyframes: { opacity: [{ id: "k", offset: 0, value: 1, interp: "linear", bezier: null }] },
        }),
      ],
      deliverables: [
        {
          id: "d",
          name: "Square",
          kind: "video",
          audio: null,
          width: 1080,
          height: 1080,
          fit: "crop",
          bitrate: null,
          overrides: {},
          opacityOverrides: {},
        },
      ],
      metas: { m1: meta("vfr\u0002.mov", odd, { path: "" }) },
    });
    const r = sequenceToXmeml(writerInput(f));
    expect(codes(r.warnings)).toEqual([
      "DELIVERABLES_DROPPED",
      "EXOTIC_RATE",
      "TRACK_STATE_DROPPED V1",
      "MEDIA_UNRESOLVED m1",
      "UNSUPPORTED_FEATURE m1",
      "EXOTIC_RATE m1",
      "MIXED_RATES m1",
      "NAME_SANITIZED m1",
      "UNSUPPORTED_FEATURE unmappable m1",
      "NAME_SANITIZED c1",
      "TRANSFORM_DROPPED c1",
      "TRANSFORM_APPROXIMATED c1",
      "COLOR_DROPPED c1",
      "SPEED_DROPPED c1",
      "KEYFRAMES_DROPPED c1",
    ]);
    expect(r.warnings[0].message).toBe(
      "1 deliverable format (and their per-clip framing) are not written — export a .lwkx bundle to keep them",
    );
    expect(r.warnings[1].message).toBe("sequence rate 18/1 is not a standard NLE timebase; hosts may refuse or reinterpret it");
    expect(r.warnings[9].message).toBe('clip name "badname" contained control characters that XML forbids — they were removed');
    // The unmappable clip's out is its in plus its length.
    expect(r.text).toContain("<out>10</out>");
    expect(r.text).not.toMatch(/[\u0001\u0002]/);
  });

  it("refuses an invalid rate", () => {
    const f = makeDoc({ settings: { frameRate: { num: 0, den: 1 } }, metas: {} });
    expect(() => sequenceToXmeml(writerInput(f))).toThrow("invalid frame rate 0/1");
  });
});
