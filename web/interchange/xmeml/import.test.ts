import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";
import type { SequenceDoc } from "../../model";
import {
  clip,
  counterIds,
  demoFixture,
  makeDoc,
  meta,
  SHARED_DATA_MISSING,
  sharedData,
  sharedDataDir,
  track,
  transition,
  videoInfo,
  writerInput,
} from "../testing/fixture";
import type { ExportMediaMeta, ExportTarget } from "../types";
import { sequenceToXmeml } from "../xmeml";
import { parseXmeml, type XmemlImport } from "./import";

function ok(text: string): XmemlImport {
  const r = parseXmeml(text, { idFactory: counterIds("x") });
  if ("error" in r) throw new Error(`import failed: ${r.error.message}`);
  return r;
}

/** One line per track: "V1: label@start+len/in" … and its transitions. */
function summary(doc: SequenceDoc): string[] {
  return doc.tracks.map((t) => {
    const clips = doc.clipsOf(t.id).map((c) => `${c.label}@${c.recStart}+${c.recDur}/${c.srcIn}`);
    const trs = doc.transitions.filter((x) => x.trackId === t.id).map((x) => `~${x.editFrame}/${x.durFrames}/${x.alignment}`);
    return `${t.name}${t.muted ? " muted" : ""}${t.locked ? " locked" : ""}: ${[...clips, ...trs].join(" ")}`;
  });
}

const codes = (r: XmemlImport) => r.warnings.map((w) => (w.subject ? `${w.code} ${w.subject}` : w.code));

function xmeml(tracks: string, extra = "", rate = "<rate><timebase>25</timebase><ntsc>FALSE</ntsc></rate>"): string {
  return `<?xml version="1.0"?><xmeml version="4"><sequence><name>S</name>${rate}<media><video>${tracks}</video></media>${extra}</sequence></xmeml>`;
}
const fileDef = `<file id="f1"><name>F</name><duration>500</duration><media><video/></media></file>`;
const item = (name: string, start: number, end: number, inF: number, out: number, body = `<file id="f1"/>`, id = "") =>
  `<clipitem${id ? ` id="${id}"` : ""}><name>${name}</name><start>${start}</start><end>${end}</end><in>${inF}</in><out>${out}</out>${body}</clipitem>`;

describe("parseXmeml on files of other applications", () => {
  it("reads the editor's export with nested, overlapping and linked items", (ctx) => {
    ctx.skip(!sharedDataDir, SHARED_DATA_MISSING);
    const r = ok(readFileSync(sharedData("xmeml", "premiere_example.xml"), "utf8"));
    expect(r.name).toBe("sc01_sh010_layerA");
    expect(r.doc.settings).toEqual({
      frameRate: { num: 30, den: 1 },
      width: 1280,
      height: 720,
      startTcFrames: 0,
      dropFrame: false,
      audioSampleRate: 48000,
    });
    expect(summary(r.doc)).toEqual([
      "V1: sc01_sh010_anim.mov@536+100/0",
      "V2: sc01_sh010_anim.mov@13+100/0 sc01_sh020_anim.mov@165+157/0 sc01_sh030_anim.mov@322+235/0 sc01_sh010_anim@636+320/0 ~557/19/end",
      "V3: test_title@15+941/108000",
      // The overlap under the transition (start -1 after it) becomes a cut at its edit frame, as on A8.
      "V4: sc01_master_layerA_sh030_temp.mov@956+208/34 sc01_sh010_anim.mov@1164+82/18 ~1164/25/center",
      "A1: sc01_sh010_anim.mov@13+100/0 sc01_sh010_anim.mov@536+100/0",
      "A2: sc01_sh010_anim.mov@13+100/0 sc01_sh010_anim.mov@536+100/0",
      "A3: sc01_placeholder.wav@335+170/0",
      "A4: sc01_placeholder.wav@335+170/0",
      "A5: track_08.wav@153+198/0",
      "A6: track_08.wav@153+198/0",
      "A7: sc01_master_layerA_sh030_temp.mov@956+221/34",
      "A8: sc01_master_layerA_sh030_temp.mov@956+208/34 sc01_sh010_anim.mov@1164+82/18",
    ]);
    // Link groups: V1+A1+A2 at 536, V2+A1+A2 at 13, the placeholder pair, the music pair, V4+A7+A8 at 956, V4+A8 at 1164.
    const groups = new Map<string, string[]>();
    for (const c of r.doc.clips) {
      if (!c.linkedGroupId) continue;
      const t = r.doc.tracks.find((x) => x.id === c.trackId)!;
      groups.set(c.linkedGroupId, [...(groups.get(c.linkedGroupId) ?? []), `${t.name}@${c.recStart}`]);
    }
    expect([...groups.values()].map((g) => g.join(" ")).sort()).toEqual([
      "A3@335 A4@335",
      "A5@153 A6@153",
      "V1@536 A1@536 A2@536",
      "V2@13 A1@13 A2@13",
      "V4@1164 A8@1164",
      "V4@956 A7@956 A8@956",
    ]);
    expect(r.doc.markers.map((m) => [m.frame, m.label, m.color])).toEqual([
      [113, "My MArker 1", "#ffffff"],
      [492, "dsf", "#ffffff"],
      [298, "", "#ffffff"],
    ]);
    expect(r.media.map((m) => [m.id, m.info.nbFrames, m.info.hasVideo, m.info.hasAudio])).toEqual([
      ["xmeml:file-1", 100, true, true],
      ["xmeml:file-2", 175, true, true],
      ["xmeml:file-3", 400, true, true],
      ["xmeml:file-4", 108941, true, false],
      ["xmeml:file-5", 400, true, true],
      ["xmeml:file-6", 170, false, true],
      ["xmeml:file-7", 198, false, true],
    ]);
    expect(r.locators.get("xmeml:file-2")!.path).toMatch(/sc01_sh020_anim\.mov$/);
    expect(codes(r)).toEqual([
      "UNSUPPORTED_FEATURE clipitem/labels",
      "MARKERS_DROPPED",
      "NESTED_FLATTENED sc01_sh010_anim",
      // Only the audio item that overlaps with no transition between is left out.
      "BAD_CLIPITEM sc01_sh010_anim",
      "OVERLAP_DROPPED sc01_sh010_anim.mov",
      "MEDIA_OFFLINE",
    ]);
  });

  it("reads a conforming tool's export", (ctx) => {
    ctx.skip(!sharedDataDir, SHARED_DATA_MISSING);
    const r = ok(readFileSync(sharedData("xmeml", "hiero_xml_export.xml"), "utf8"));
    expect(r.name).toBe("hiero_xml_export");
    expect(r.doc.settings.startTcFrames).toBe(86400);
    expect(summary(r.doc)).toEqual(["V1: A160C005_171213_R0MN@14+1055/0 /@1085+239/326400", "A1: "]);
    expect(r.locators.get("xmeml:A160C005_171213_R0MN")).toEqual({
      path: "/A160R0MN/A160R0MN/A160C005_171213_R0MN.mxf",
      name: "A160C005_171213_R0MN",
      reel: null,
      sourceTcFrames: 1101071,
    });
    expect(r.media[0].info).toMatchObject({ width: 3424, height: 2202, nbFrames: 1055, hasVideo: true, hasAudio: false });
    // Its retime is a "timeremap" effect, which is dropped with the other effects.
    expect(codes(r)).toEqual(["UNSUPPORTED_VERSION", "EFFECTS_DROPPED", "MEDIA_OFFLINE"]);
  });
});

describe("parseXmeml rules", () => {
  it("ignores a byte-order mark and CR LF line ends", () => {
    const text = xmeml(`<track>${item("a", 0, 10, 0, 10, fileDef)}</track>`);
    const plain = ok(text);
    const crlf = ok("\uFEFF" + text.replace(/></g, ">\r\n<"));
    expect(summary(crlf.doc)).toEqual(summary(plain.doc));
    expect(summary(plain.doc)).toEqual(["V1: a@0+10/0", "A1: "]);
  });

  it("accepts a bare sequence root and reads any version with a warning", () => {
    const bare = ok(`<sequence><rate><timebase>30</timebase><ntsc>TRUE</ntsc></rate></sequence>`);
    expect(bare.doc.settings.frameRate).toEqual({ num: 30000, den: 1001 });
    expect(codes(bare)).toEqual([]);
    const v5 = ok(`<xmeml version="5"><sequence><rate><timebase>24</timebase></rate></sequence></xmeml>`);
    expect(codes(v5)).toEqual(["UNSUPPORTED_VERSION"]);
  });

  it("assumes 24 fps without a sequence rate, whatever the clips say", () => {
    const r = ok(
      xmeml(
        `<track>${item("a", 0, 10, 0, 10, `<file id="f1"><rate><timebase>30</timebase></rate><media><video/></media></file>`)}</track>`,
        "",
        "",
      ),
    );
    expect(r.doc.settings.frameRate).toEqual({ num: 24, den: 1 });
    expect(r.media[0].info.frameRate).toEqual({ num: 30, den: 1 });
    expect(codes(r)[0]).toBe("RATE_ASSUMED");
  });

  it("skips an overlapping item and continues from its end", () => {
    const r = ok(xmeml(`<track>${item("a", 0, 50, 0, 50, fileDef)}${item("b", 40, 60, 0, 20)}${item("c", -1, -1, 0, 10)}</track>`));
    expect(summary(r.doc)[0]).toBe("V1: a@0+50/0 c@60+10/0");
    expect(codes(r)).toContain("OVERLAP_DROPPED b");
  });

  it("trims a head before frame 0", () => {
    const r = ok(xmeml(`<track>${item("neg", -5, 20, 10, 35, fileDef)}</track>`));
    expect(summary(r.doc)[0]).toBe("V1: neg@0+20/15");
    expect(codes(r)).toContain("UNSUPPORTED_FEATURE clipitem/negative-start neg");
  });

  it.each([
    ["center", 98, 103, 100, "~100/5/center"],
    ["end-black", 98, 103, 103, "~103/5/end"],
    ["start-black", 100, 105, 100, "~100/5/start"],
  ])("reads a %s transition item", (alignment, start, end, cut, expected) => {
    const tr = `<transitionitem><start>${start}</start><end>${end}</end><alignment>${alignment}</alignment></transitionitem>`;
    const r = ok(xmeml(`<track>${item("a", 0, cut, 0, cut, fileDef)}${tr}${item("b", cut, 200, 100, 200)}</track>`));
    expect(summary(r.doc)[0].split(" ").slice(-1)[0]).toBe(expected);
  });

  it("ignores an empty transition item and prunes one off every cut", () => {
    const r = ok(
      xmeml(
        `<track>${item("a", 0, 100, 0, 100, fileDef)}<transitionitem><start>10</start><end>10</end></transitionitem>` +
          `<transitionitem><start>300</start><end>310</end></transitionitem></track>`,
      ),
    );
    expect(r.doc.transitions).toEqual([]);
  });

  it("reads level, opacity and markers", () => {
    const level = (v: string) =>
      `<filter><effect><effectid>audiolevels</effectid><parameter><parameterid>level</parameterid><value>${v}</value></parameter></effect></filter>`;
    const opacity = `<filter><effect><effectid>opacity</effectid><parameter><parameterid>opacity</parameterid><value>150</value></parameter></effect></filter>`;
    const aud = (n: string, s: number, v: string) => item(n, s, s + 10, 0, 10, `<file id="f1"/>${level(v)}`);
    const text =
      `<xmeml version="4"><sequence><rate><timebase>25</timebase></rate><media><video><track>${item("v", 0, 10, 0, 10, fileDef + opacity)}</track></video>` +
      `<audio><track>${aud("z", 0, "0")}${aud("h", 10, "0.501187")}${aud("u", 20, "3.981072")}</track></audio></media>` +
      `<marker><name>m1</name><in>5</in><color><red>65535</red><green>0</green><blue>0</blue></color></marker><marker><in>-3</in></marker></sequence></xmeml>`;
    const r = ok(text);
    expect(r.doc.clips.map((c) => [c.label, c.gainDb, c.opacity])).toEqual([
      ["v", 0, 1],
      ["z", -96, 1],
      ["h", -6, 1],
      ["u", 12, 1],
    ]);
    expect(r.doc.markers.map((m) => [m.frame, m.label, m.color])).toEqual([
      [5, "m1", "#ff0000"],
      [0, "", "#ffffff"],
    ]);
  });

  it("joins links transitively; a link to a skipped item makes no group", () => {
    const link = (ref: string) => `<link><linkclipref>${ref}</linkclipref></link>`;
    const r = ok(
      xmeml(
        `<track>${item("a", 0, 10, 0, 10, fileDef + link("i2"), "i1")}${item("b", 10, 20, 0, 10, `<file id="f1"/>${link("i1")}`, "i2")}` +
          `${item("c", 20, 30, 0, 10, `<file id="f1"/>${link("i2")}`, "i3")}${item("d", 30, 40, 0, 10, `<file id="f1"/>${link("i9")}`, "i4")}` +
          `${item("e", 35, 45, 0, 10, `<file id="f1"/>${link("i4")}`, "i9")}</track>`,
      ),
    );
    const g = r.doc.clips.map((c) => c.linkedGroupId);
    expect(g[0]).not.toBeNull();
    expect(g.slice(0, 3)).toEqual([g[0], g[0], g[0]]);
    expect(g[3]).toBeNull();
  });

  it("makes offline video media for a file that is only referenced", () => {
    const r = ok(xmeml(`<track>${item("a", 0, 12, 3, 12, `<file id="ghost"/>`)}</track>`));
    expect(r.media).toEqual([
      {
        id: "xmeml:ghost",
        info: {
          durationSec: 0.6,
          hasVideo: true,
          hasAudio: false,
          width: 1920,
          height: 1080,
          frameRate: { num: 25, den: 1 },
          isVfr: false,
          nbFrames: 15,
        },
        ptsTable: null,
      },
    ]);
    expect(r.locators.get("xmeml:ghost")).toEqual({ path: null, name: "ghost", reel: null, sourceTcFrames: 0 });
  });

  it("reports what it drops", () => {
    const body =
      `<file id="f1"><name>F</name><duration>500</duration><media><video/><audio><channelcount>6</channelcount></audio></media></file>` +
      `<enabled>FALSE</enabled><labels><label2>Rose</label2></labels><marker><in>1</in></marker><speed/>` +
      `<filter><effect><effectid>gaussianblur</effectid></effect></filter>`;
    const r = ok(
      xmeml(
        `<track>${item("a", 0, 10, 0, 10, body)}${item("nofile", 10, 20, 0, 10, "")}${item("empty", 30, 30, 0, 0)}` +
          `${item("mc", 40, 50, 0, 10, `<multiclip><clip><file id="f1"/></clip></multiclip>`)}</track>` +
          `<track>${item("late", 0, 10, 0, 10, `<file id="f1"><name>Other</name><media><video/></media></file>`)}</track>`,
      ),
    );
    expect(codes(r)).toEqual([
      "MALFORMED f1",
      "UNSUPPORTED_FEATURE f1",
      "SPEED_DROPPED",
      "UNSUPPORTED_FEATURE clipitem/enabled",
      "UNSUPPORTED_FEATURE clipitem/labels",
      "MARKERS_DROPPED",
      "BAD_CLIPITEM nofile",
      "BAD_CLIPITEM empty",
      "MULTICAM_FLATTENED mc",
      "EFFECTS_DROPPED",
      "MEDIA_OFFLINE",
    ]);
    expect(r.warnings.find((w) => w.code === "BAD_CLIPITEM")!.message).toBe('clipitem "nofile" has no usable <file> — skipped');
    expect(r.warnings.find((w) => w.code === "MALFORMED")!.message).toBe('two <file id="f1"> definitions disagree; the first one was used');
  });

  it("reads drop frame only where it exists", () => {
    const tc = (tb: number) =>
      `<rate><timebase>${tb}</timebase><ntsc>TRUE</ntsc></rate><timecode><string>01:00:00;00</string><displayformat>DF</displayformat></timecode>`;
    const df = ok(`<sequence>${tc(30)}</sequence>`);
    expect([df.doc.settings.dropFrame, df.doc.settings.startTcFrames]).toEqual([true, 107892]);
    const bad = ok(`<sequence>${tc(24)}</sequence>`);
    expect(bad.doc.settings.dropFrame).toBe(false);
    expect(codes(bad)).toEqual(["UNSUPPORTED_FEATURE dropFrame"]);
  });

  it.each([
    ["<xmeml><sequence><!-- unterminated", "MALFORMED", "not well-formed XML"],
    ["plain text", "MALFORMED", "not well-formed XML"],
    ["", "MALFORMED", "not well-formed XML"],
    ["<xmeml version='4'><project/></xmeml>", "NO_SEQUENCE", "no <sequence> element found"],
  ])("refuses %j", (text, code, message) => {
    expect(parseXmeml(text)).toEqual({ error: { code, message } });
  });

  it("takes numbers too large to be finite as missing", () => {
    const huge = "1e400";
    const lvl = `<filter><effect><effectid>audiolevels</effectid><parameter><parameterid>level</parameterid><value>${huge}</value></parameter></effect></filter>`;
    const r = ok(
      `<xmeml version="4"><sequence><rate><timebase>${huge}</timebase></rate><media><video><format><samplecharacteristics><width>${huge}</width></samplecharacteristics></format></video>` +
        `<audio><track>${item("a", 0, 10, 0, 10, `<file id="f"><rate><timebase>${huge}</timebase></rate><media><audio/></media></file>${lvl}`)}</track></audio></media></sequence></xmeml>`,
    );
    expect(r.doc.settings.frameRate).toEqual({ num: 24, den: 1 });
    expect(r.doc.settings.width).toBe(1920);
    expect(r.doc.clips[0].gainDb).toBe(0);
    expect(codes(r)).toContain("RATE_ASSUMED");
  });

  it("reads a hostile, deeply nested file without running out of stack", () => {
    const deep = "<x>".repeat(100_000) + "</x>".repeat(100_000);
    const r = ok(xmeml(`<track>${item("a", 0, 10, 0, 10, fileDef + `<filter><effect>${deep}</effect></filter>`)}</track>`));
    expect(summary(r.doc)[0]).toBe("V1: a@0+10/0");
  });

  it("never throws on damaged files and returns only sound documents", (ctx) => {
    ctx.skip(!sharedDataDir, SHARED_DATA_MISSING);
    const text = readFileSync(sharedData("xmeml", "premiere_example.xml"), "utf8");
    let seed = 12345;
    const rand = (n: number) => {
      seed = (seed * 1103515245 + 12345) % 2147483648;
      return seed % n;
    };
    for (let i = 0; i < 150; i++) {
      // Cut out a random stretch, or swap two stretches' digits.
      const a = rand(text.length);
      const b = a + rand(400);
      const damaged = i % 2 ? text.slice(0, a) + text.slice(b) : text.slice(0, a) + text.slice(a, b).replace(/\d/g, "9") + text.slice(b);
      const r = parseXmeml(damaged);
      if (!("error" in r)) expect(() => r.doc.assertInvariants()).not.toThrow();
    }
  });
});

function reimportMetas(r: XmemlImport): (id: string) => ExportMediaMeta {
  return (id) => {
    const loc = r.locators.get(id)!;
    const info = r.media.find((m) => m.id === id)!.info;
    return { name: loc.name, path: loc.path ?? "", reel: loc.reel ?? "", sourceTcFrames: loc.sourceTcFrames, info, ptsTable: null };
  };
}

describe("writer → importer round trip", () => {
  const targets: ExportTarget[] = ["premiere", "fcp", "resolve", "avid", "neutral"];

  /** The demo without what xmeml cannot carry (grade, speed). */
  function carried() {
    const f = demoFixture();
    for (const c of f.doc.clips) {
      c.color = null;
      c.speed = null;
    }
    return f;
  }

  it.each(targets)("%s: write → read → write gives the same text", (target) => {
    const f = carried();
    const first = sequenceToXmeml(writerInput(f, { target }));
    const r = ok(first.text);
    const second = sequenceToXmeml({ ...writerInput(f, { target }), doc: r.doc, media: reimportMetas(r), name: r.name });
    expect(second.text).toBe(first.text);
  });

  it("brings back what the format carries", () => {
    const f = demoFixture();
    const r = ok(sequenceToXmeml(writerInput(f, { target: "premiere" })).text);
    expect(summary(r.doc)).toEqual([
      "V1: A001 take 1@0+48/24 B002@48+48/48 ~48/5/center",
      "V2: Logo@24+48/0",
      "A1: A001 take 1@0+48/24 B002@48+48/48 ~48/6/center",
      "A2 locked: music@0+96/0",
    ]);
    const byLabel = (l: string, role: string) => r.doc.clips.find((c) => c.label === l && c.role === role)!;
    expect(byLabel("B002", "audio").gainDb).toBe(-6);
    expect(byLabel("music", "audio").gainDb).toBe(3);
    expect(byLabel("Logo", "video").opacity).toBe(0.8);
    expect(byLabel("Logo", "video").transform!.fit).toBe("crop");
    expect(byLabel("A001 take 1", "video").linkedGroupId).toBe(byLabel("A001 take 1", "audio").linkedGroupId);
    expect(byLabel("A001 take 1", "video").linkedGroupId).not.toBeNull();
    expect(r.doc.markers.map((m) => [m.frame, m.label, m.color])).toEqual([
      [12, "Intro", "#ffc53d"],
      [60, "Cut here", "#ff4d4f"],
    ]);
    expect(r.doc.settings).toEqual(f.doc.settings);
    expect(codes(r)).toEqual(["UNSUPPORTED_FEATURE clipitem/labels", "MEDIA_OFFLINE"]);
  });

  /** 29.97 sequence; 23.976, 24 and 25 fps media; centred, start- and end-aligned transitions, some on short heads. */
  function mixedRates() {
    const NTSC = { num: 30000, den: 1001 };
    const media = (name: string, frameRate: { num: number; den: number }, hasVideo = true) =>
      meta(name, videoInfo({ frameRate, nbFrames: 2000, hasVideo }), { reel: name.toUpperCase().slice(0, 4) });
    return makeDoc({
      settings: { frameRate: NTSC },
      tracks: [track("V1", "video", 0), track("A1", "audio", 0)],
      clips: [
        clip("a", "V1", "s", 0, 100, { srcIn: 10 }),
        clip("b", "V1", "m24", 100, 50, { srcIn: 40 }),
        // Two frames of head: an end-aligned dissolve needs about eight.
        clip("c", "V1", "m25", 150, 50, { srcIn: 2 }),
        clip("d", "V1", "m23", 200, 60, { srcIn: 30 }),
        clip("e", "V1", "m24", 260, 40, { srcIn: 4 }),
        clip("x", "A1", "m24", 0, 80),
        clip("y", "A1", "w25", 80, 80, { srcIn: 20 }),
        clip("z", "A1", "m23", 160, 40, { srcIn: 1 }),
      ],
      transitions: [
        transition("t1", "V1", 100, 10),
        transition("t2", "V1", 150, 10, { alignment: "end" }),
        transition("t3", "V1", 200, 8, { alignment: "start" }),
        transition("t4", "V1", 260, 30),
        transition("t5", "A1", 80, 6, { alignment: "end" }),
        transition("t6", "A1", 160, 12),
      ],
      metas: {
        s: media("s.mov", NTSC),
        m24: media("m24.mov", { num: 24, den: 1 }),
        m25: media("m25.mov", { num: 25, den: 1 }),
        m23: media("m23.mov", { num: 24000, den: 1001 }),
        w25: media("w25.wav", { num: 25, den: 1 }, false),
      },
    });
  }

  it.each(targets)("%s: a mixed-rate timeline with aligned transitions and short heads comes back and writes the same text", (target) => {
    const f = mixedRates();
    const first = sequenceToXmeml(writerInput(f, { target }));
    const r = ok(first.text);
    expect(summary(r.doc)).toEqual(summary(f.doc));
    const second = sequenceToXmeml({ ...writerInput(f, { target }), doc: r.doc, media: reimportMetas(r), name: r.name });
    expect(second.text).toBe(first.text);
  });

  it("round-trips a drop-frame 29.97 sequence and the fcp dialect's -1 edges", () => {
    const ntsc = { num: 30000, den: 1001 };
    const info = videoInfo({ frameRate: ntsc, nbFrames: 3000 });
    const f = makeDoc({
      settings: { frameRate: ntsc, dropFrame: true, startTcFrames: 107892 },
      tracks: [track("V1", "video", 0), track("A1", "audio", 0, { muted: true })],
      clips: [clip("a", "V1", "m", 0, 100, { srcIn: 10 }), clip("b", "V1", "m", 100, 50, { srcIn: 500 }), clip("s", "A1", "m", 0, 30)],
      transitions: [transition("t", "V1", 100, 10, { alignment: "start" })],
      metas: { m: meta("m.mov", info, { sourceTcFrames: 1800 }) },
    });
    const first = sequenceToXmeml(writerInput(f, { target: "fcp" }));
    expect(first.text).toContain("<string>01:00:00;00</string>");
    expect(first.text).toContain("<end>-1</end>");
    const r = ok(first.text);
    expect(summary(r.doc)).toEqual(["V1: a@0+100/10 b@100+50/500 ~100/10/start", "A1 muted: s@0+30/0"]);
    const second = sequenceToXmeml({ ...writerInput(f, { target: "fcp" }), doc: r.doc, media: reimportMetas(r) });
    expect(second.text).toBe(first.text);
  });
});

describe("parseXmeml on the standard transition layout", () => {
  // A 24-frame centred dissolve from 88 to 112: the outgoing clip's out runs
  // to the transition's end, the incoming clip's in starts at its start.
  const tr = (start: number, end: number, alignment = "center") =>
    `<transitionitem><start>${start}</start><end>${end}</end><alignment>${alignment}</alignment><effect><name>Cross Dissolve</name><effectid>Cross Dissolve</effectid></effect></transitionitem>`;
  it.each<[string, string, string[]]>([
    [
      "-1 at both edges of the cut",
      item("a", 0, -1, 0, 112, fileDef) + tr(88, 112) + item("b", -1, 150, 38, 100),
      ["V1: a@0+100/0 b@100+50/50 ~100/24/center"],
    ],
    [
      "-1 at every edge",
      item("a", 0, -1, 0, 112, fileDef) + tr(88, 112) + item("b", -1, -1, 38, 100),
      ["V1: a@0+100/0 b@100+50/50 ~100/24/center"],
    ],
    [
      "explicit edges that overlap under the transition",
      item("a", 0, 112, 0, 112, fileDef) + tr(88, 112) + item("b", 88, 150, 38, 100),
      ["V1: a@0+100/0 b@100+50/50 ~100/24/center"],
    ],
    [
      "a start-aligned transition",
      item("a", 0, -1, 0, 110, fileDef) + tr(100, 110, "start-black") + item("b", -1, 150, 50, 100),
      ["V1: a@0+100/0 b@100+50/50 ~100/10/start"],
    ],
  ])("keeps every clip and the transition: %s", (_, body, want) => {
    const r = ok(xmeml(`<track>${body}</track>`));
    expect(summary(r.doc).slice(0, 1)).toEqual(want);
    expect(codes(r).filter((c) => c.startsWith("OVERLAP"))).toEqual([]);
  });

  it("round-trips the fcp dialect through the standard layout", () => {
    const f = makeDoc({
      tracks: [track("V1", "video", 0)],
      clips: [clip("a", "V1", "m", 0, 100, { srcIn: 10 }), clip("b", "V1", "m", 100, 50, { srcIn: 500 })],
      transitions: [transition("t", "V1", 100, 24)],
      metas: { m: meta("m.mov", videoInfo({ nbFrames: 3000 })) },
    });
    const text = sequenceToXmeml(writerInput(f, { target: "fcp" })).text;
    // The outgoing clip's out reaches the transition's end, the incoming in starts at its start.
    expect(text).toMatch(/<start>0<\/start>\s*<end>-1<\/end>\s*<in>10<\/in>\s*<out>122<\/out>/);
    expect(text).toMatch(/<start>-1<\/start>\s*<end>150<\/end>\s*<in>488<\/in>\s*<out>550<\/out>/);
    expect(summary(ok(text).doc)[0]).toBe("V1: a@0+100/10 b@100+50/500 ~100/24/center");
  });

  const rateEl = (tb: number, ntsc: boolean) => `<rate><timebase>${tb}</timebase><ntsc>${ntsc ? "TRUE" : "FALSE"}</ntsc></rate>`;
  it.each<[string, [number, boolean], [number, boolean], number, number]>([
    ["23.976 in 29.97, 10 frames", [24, true], [30, true], 10, 36],
    ["24 in 29.97, 10 frames", [24, false], [30, true], 10, 36],
    ["24 in 29.97, 30 frames", [24, false], [30, true], 30, 28],
    ["25 in 29.97, 30 frames", [25, false], [30, true], 30, 27],
    ["23.976 in 30, 30 frames", [24, true], [30, false], 30, 28],
    ["25 in 30, 30 frames", [25, false], [30, false], 30, 27],
  ])("adds the head under a dissolve in the clip's own frames: %s", (_, media, seq, d, written) => {
    // The clip's "-1" start is the dissolve's start; its source at the edit is 40.
    const r = rateEl(...media);
    const other = `<clipitem><name>a</name>${rateEl(...seq)}<start>0</start><end>-1</end><in>0</in><out>${100 + d / 2}</out><file id="s"><name>S</name>${rateEl(...seq)}<duration>1000</duration><media><video/></media></file></clipitem>`;
    const b = `<clipitem><name>b</name>${r}<start>-1</start><end>150</end><in>${written}</in><out>80</out><file id="m"><name>M</name>${r}<duration>1000</duration><media><video/></media></file></clipitem>`;
    const res = ok(xmeml(`<track>${other}${tr(100 - d / 2, 100 + d / 2)}${b}</track>`, "", rateEl(...seq)));
    expect(summary(res.doc)[0]).toBe(`V1: a@0+100/0 b@100+50/40 ~100/${d}/center`);
  });

  it("keeps a short head's negative in until the edit", () => {
    // Three frames of the transition lie before the media's first frame.
    const body = item("a", 0, -1, 0, 105, fileDef) + tr(95, 105) + item("b", -1, -1, -3, 47);
    expect(summary(ok(xmeml(`<track>${body}</track>`)).doc)[0]).toBe("V1: a@0+100/0 b@100+45/2 ~100/10/center");
  });

  it("counts in and out in the clipitem's own rate", () => {
    // A 23.976 clip in a 29.97 sequence, its file without a rate: in 86313 is 3600 s.
    const ntsc = (tb: number) => `<rate><timebase>${tb}</timebase><ntsc>TRUE</ntsc></rate>`;
    const body = `<clipitem><name>c</name>${ntsc(24)}<start>0</start><end>-1</end><in>86313</in><out>86361</out><file id="f1"><name>F</name><duration>200000</duration><media><video/></media></file></clipitem>`;
    const r = ok(xmeml(`<track>${body}</track>`, "", ntsc(30)));
    const c = r.doc.clips[0];
    expect(r.media[0].info.frameRate).toEqual({ num: 24000, den: 1001 });
    expect([c.srcIn, c.recDur]).toEqual([86313, 60]);
    expect((c.srcIn * 1001) / 24000).toBeCloseTo(3600, 0);
  });

  it("imports a generator item as a gap with a warning that names it", () => {
    const gen = `<generatoritem><name>Slug</name><start>0</start><end>40</end><in>0</in><out>40</out></generatoritem>`;
    const r = ok(xmeml(`<track>${gen}${item("a", -1, -1, 0, 20, fileDef)}</track>`));
    expect(summary(r.doc)[0]).toBe("V1: a@40+20/0");
    expect(r.warnings).toContainEqual({
      code: "GENERATOR_DROPPED",
      message: 'generator item "Slug" on V1 was imported as a gap',
      subject: "Slug",
    });
  });
});
