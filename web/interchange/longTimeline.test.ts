// A feature-length cut through every writer, each file read back (by the
// project's own readers, a small EDL reader with OpenTimelineIO's rules, and
// the npm `cfb` reader for AAF): every clip at its record frames and on its
// source frames. The timeline mixes media rates, opens and closes its tracks
// with fades, has markers in several scripts and clip names of 200 characters.
import { describe, expect, it } from "vitest";
import { sourceFrameAt, type Clip, type FadeShape, type Rational, type TransitionRecord } from "../model";
import { sequenceToAaf } from "./aaf/writer";
import { child, i64, items, readAafFileWithCfb, str, type ReadObject } from "./aaf/testing/aafReader";
import { CLASS } from "./aaf/metaClasses";
import { sequenceToCmx3600 } from "./cmx3600";
import { poolMediaOf } from "./common";
import { sequenceToFcpxml } from "./fcpxml";
import { sequenceToOtio } from "./otio";
import { edlClips, readEdl } from "./testing/edlReader";
import {
  makeDoc,
  meta,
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
import { clip as modelClip } from "../model/testing/fixtures";
import type { ExportMediaMeta, ExportTarget } from "./types";
import { sequenceToXmeml } from "./xmeml";
import { parseXmeml } from "./xmeml/import";
import { XmlNode } from "./xmlnode";

const RATES: Array<[string, Rational]> = [
  ["2398", { num: 24000, den: 1001 }],
  ["24", { num: 24, den: 1 }],
  ["25", { num: 25, den: 1 }],
  ["2997", { num: 30000, den: 1001 }],
  ["30", { num: 30, den: 1 }],
  ["5994", { num: 60000, den: 1001 }],
];
const SHAPES: FadeShape[] = ["linear", "equal-power", "exponential"];
const MARKER_LABELS = ["Intro", "Сцена 2", "場面三", "مشهد ٤", "Σκηνή 5", "🎬 take six", "दृश्य सात"];
const fps = (r: Rational) => r.num / r.den;

function rng(seed: number) {
  return () => {
    seed = (seed + 0x6d2b79f5) | 0;
    let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

/** A 200-character clip name, unique by its track and number. */
const longName = (track: string, i: number) => `${track} shot ${i} — Scène «${i % 97}» · `.padEnd(200, "x");

function longTimeline(seqRate: Rational, startTcFrames: number, dropFrame: boolean): Fixture {
  const rand = rng(61);
  const pick = (n: number) => Math.floor(rand() * n);
  const metas: Record<string, ExportMediaMeta> = {};
  RATES.forEach(([label, rate], k) => {
    for (const part of ["a", "b"]) {
      const id = `m${label}${part}`;
      metas[id] = meta(`${id}.mov`, videoInfo({ frameRate: rate, nbFrames: 400_000, durationSec: 400_000 / fps(rate) }), {
        reel: `R${label}${part}`,
        sourceTcFrames: 1000 * k + (part === "a" ? 0 : 37),
      });
    }
  });
  const mediaIds = Object.keys(metas);
  const clips: Clip[] = [];
  const transitions: TransitionRecord[] = [];
  const add = (id: string, trackId: string, recStart: number, recDur: number) => {
    const mediaId = mediaIds[pick(mediaIds.length)];
    const c = modelClip(id, trackId, recStart, recDur, {
      mediaId,
      role: trackId.startsWith("A") ? "audio" : "video",
      label: longName(trackId, clips.length),
      srcIn: 200 + pick(50_000),
    });
    clips.push(c);
    return c;
  };
  let tn = 0;
  const fade = (trackId: string, editFrame: number, durFrames: number, alignment: "start" | "end" | "center") =>
    transitions.push(transition(`t${tn++}`, trackId, editFrame, durFrames, { alignment, fadeShape: SHAPES[tn % 3] }));

  // V1 and A1: picture and its sound, cut alike, with a hole now and then that V2 fills in part.
  let at = 12;
  const v2: Array<[number, number]> = [];
  for (let i = 0; i < 480; i++) {
    const len = 20 + pick(60);
    const v = add(`v${i}`, "V1", at, len);
    const a = add(`a${i}`, "A1", at, len);
    a.mediaId = v.mediaId;
    a.srcIn = v.srcIn;
    if (i === 0) {
      fade("V1", at, 10, "start");
      fade("A1", at, 10, "start");
    } else if (i % 6 === 0 && clips.at(-4)!.recStart + clips.at(-4)!.recDur === at) {
      fade("V1", at, 2 + pick(10), "center");
      fade("A1", at, 2 + pick(10), pick(2) ? "center" : "start");
    }
    at += len;
    if (i % 40 === 39) {
      v2.push([at + 5, 20]);
      at += 30;
    }
  }
  fade("V1", at, 8, "end");
  fade("A1", at, 8, "end");
  const end = at;
  v2.forEach(([s, len], i) => add(`w${i}`, "V2", s, len));
  // A2: longer cues out of silence, each fading in, some crossfading into the next.
  at = 30;
  for (let i = 0; at < end - 400; i++) {
    const len = 100 + pick(300);
    add(`b${i}`, "A2", at, len);
    if (i === 0 || at !== clips.at(-2)!.recStart + clips.at(-2)!.recDur) fade("A2", at, 12, "start");
    else fade("A2", at, 12, "center");
    at += len + (pick(3) === 0 ? 0 : 20 + pick(80));
  }
  const markers = Array.from({ length: 60 }, (_, i) => ({
    id: `k${i}`,
    frame: 12 + Math.floor(((end - 24) * i) / 60),
    label: `${MARKER_LABELS[i % MARKER_LABELS.length]} ${i}`,
    color: ["#FFC53D", "#ff0000", "#00ff00", "#3d7dff"][i % 4],
  }));
  return makeDoc({
    settings: { frameRate: seqRate, startTcFrames, dropFrame },
    tracks: [track("V1", "video", 0), track("V2", "video", 1), track("A1", "audio", 0), track("A2", "audio", 1)],
    clips,
    transitions,
    markers,
    metas,
  });
}

/** What every reader must give back for a clip. */
type Placed = { track: string; recStart: number; recDur: number; src: number; media: string };

const expected = (f: Fixture): Map<string, Placed> =>
  new Map(
    f.doc.clips.map((c) => [
      c.label,
      {
        track: c.trackId,
        recStart: c.recStart,
        recDur: c.recDur,
        src: f.metas[c.mediaId].sourceTcFrames + c.srcIn,
        media: f.metas[c.mediaId].name,
      },
    ]),
  );

// Exact rational seconds.
type Q = [bigint, bigint];
const seconds = (t: string): Q => {
  const m = /^(-?\d+)(?:\/(\d+))?s$/.exec(t);
  if (!m) throw new Error(`not a time: ${t}`);
  return [BigInt(m[1]), BigInt(m[2] ?? 1)];
};
const minus = (a: Q, b: Q): Q => [a[0] * b[1] - b[0] * a[1], a[1] * b[1]];
function framesOf(q: Q, rate: Rational): number {
  const n = q[0] * BigInt(rate.num);
  const d = q[1] * BigInt(rate.den);
  if (n % d !== 0n) throw new Error(`${q[0]}/${q[1]}s is not on a frame at ${rate.num}/${rate.den}`);
  return Number(n / d);
}

/** Every asset clip of an FCPXML document at its record frame, through its storyline and its parents' own time. */
function readFcpxml(text: string, f: Fixture): Map<string, Placed> {
  const seqRate = f.doc.settings.frameRate;
  const root = XmlNode.parse(text)!;
  const assets = new Map(root.descendants("asset").map((a) => [a.attr("id")!, a.attr("name")!]));
  const rateOf = (name: string) => Object.values(f.metas).find((m) => m.name === name)!.info.frameRate;
  const trackOf = (lane: number) => (lane >= 0 ? `V${lane + 1}` : `A${-lane}`);
  const out = new Map<string, Placed>();
  const place = (c: XmlNode, recStart: number, lane: number) => {
    const media = assets.get(c.attr("ref")!)!;
    out.set(c.attr("name")!, {
      track: trackOf(lane),
      recStart,
      recDur: framesOf(seconds(c.attr("duration")!), seqRate),
      src: framesOf(seconds(c.attr("start")!), rateOf(media)),
      media,
    });
  };
  const spine = root.firstDescendant("spine")!;
  const tcStart = seconds(root.firstDescendant("sequence")!.attr("tcStart")!);
  for (const item of spine.children) {
    if (item.name === "transition") continue;
    const recStart = framesOf(minus(seconds(item.attr("offset")!), tcStart), seqRate);
    if (item.name === "asset-clip") place(item, recStart, 0);
    // What is connected counts in the item's own time, which starts at its start.
    const inParent = (t: string) => recStart + framesOf(minus(seconds(t), seconds(item.attr("start")!)), seqRate);
    for (const c of item.children) {
      if (c.name === "asset-clip") place(c, inParent(c.attr("offset")!), Number(c.attr("lane")));
      if (c.name !== "spine") continue;
      const base = inParent(c.attr("offset")!);
      for (const s of c.children) {
        if (s.name === "asset-clip") place(s, base + framesOf(seconds(s.attr("offset")!), seqRate), Number(c.attr("lane")));
      }
    }
  }
  return out;
}

/** Every clip of an OpenTimelineIO document, placed by the durations before it. */
function readOtio(text: string, f: Fixture): Map<string, Placed> {
  const sfps = fps(f.doc.settings.frameRate);
  const rescaled = (t: { value: number; rate: number }, rate: number) => (t.rate === rate ? t.value : (t.value * rate) / t.rate);
  const out = new Map<string, Placed>();
  for (const tr of JSON.parse(text).tracks.children) {
    let pos = 0;
    for (const c of tr.children) {
      if (c.OTIO_SCHEMA === "Transition.1") continue;
      const dur = rescaled(c.source_range.duration, sfps);
      if (c.OTIO_SCHEMA === "Clip.1") {
        const m = Object.values(f.metas).find((x) => x.name === c.media_reference.name)!;
        out.set(c.name, {
          track: tr.name,
          recStart: pos,
          recDur: dur,
          src: rescaled(c.source_range.start_time, fps(m.info.frameRate)),
          media: m.name,
        });
      }
      pos += dur;
    }
  }
  return out;
}

/** Every clip of the imported FCP7 XML, by its name. */
function readXmeml(text: string): Map<string, Placed> {
  const r = parseXmeml(text);
  if ("error" in r) throw new Error(r.error.message);
  const names = new Map(r.doc.tracks.map((t) => [t.id, t.name]));
  return new Map(
    r.doc.clips.map((c) => {
      const loc = r.locators.get(c.mediaId)!;
      return [
        c.label,
        { track: names.get(c.trackId)!, recStart: c.recStart, recDur: c.recDur, src: loc.sourceTcFrames + c.srcIn, media: loc.name },
      ];
    }),
  );
}

/** Every source clip of the AAF composition, placed by the components before it, keyed by track and record start. */
function readAaf(bytes: Uint8Array): Map<string, Placed & { startTime: number; head: number }> {
  const header = readAafFileWithCfb(bytes).header;
  const mobs = items(child(header, 0x3b03), 0x1901);
  const mobName = new Map(mobs.map((m) => [Buffer.from(m.props.get(0x4401)!.value).toString("hex"), str(m, 0x4402)]));
  const out = new Map<string, Placed & { startTime: number; head: number }>();
  for (const slot of items(mobs[0], 0x4403).slice(1)) {
    const comps: ReadObject[] = items(child(slot, 0x4803), 0x1001);
    let p = 0;
    comps.forEach((c, i) => {
      const len = i64(c, 0x0202);
      if (c.classAuid === CLASS.Transition) {
        p -= len;
        return;
      }
      if (c.classAuid === CLASS.SourceClip) {
        const before = comps[i - 1]?.classAuid === CLASS.Transition ? comps[i - 1] : null;
        const after = comps[i + 1]?.classAuid === CLASS.Transition ? comps[i + 1] : null;
        const head = before ? i64(before, 0x1802) : 0;
        const tail = after ? i64(after, 0x0202) - i64(after, 0x1802) : 0;
        const master = mobName.get(Buffer.from(c.props.get(0x1101)!.value).toString("hex"))!;
        const track = str(slot, 0x4802);
        out.set(`${track} ${p + head}`, {
          track,
          recStart: p + head,
          recDur: len - head - tail,
          src: NaN,
          media: master,
          startTime: i64(c, 0x1201),
          head,
        });
      }
      p += len;
    });
  }
  return out;
}

const CASES: Array<[string, Rational, number, boolean]> = [
  ["23.976 from 01:00:00:00", { num: 24000, den: 1001 }, 86_400, false],
  ["29.97 drop frame from 01:00:00;00", { num: 30000, den: 1001 }, 107_892, true],
];

describe.each(CASES)("a feature-length cut at %s", (_, seqRate, startTc, dropFrame) => {
  const f = longTimeline(seqRate, startTc, dropFrame);
  const want = expected(f);

  it("has the size and the edges it is meant to have", () => {
    expect(f.doc.clips.length).toBeGreaterThanOrEqual(1000);
    expect(new Set(f.doc.clips.map((c) => f.metas[c.mediaId].info.frameRate.num)).size).toBe(RATES.length);
    for (const t of ["V1", "A1", "A2"]) {
      const first = f.doc.clipsOf(t)[0];
      expect(
        f.doc.transitions.some((x) => x.trackId === t && x.editFrame === first.recStart && x.alignment === "start"),
        t,
      ).toBe(true);
    }
    expect(new Set(f.doc.clips.map((c) => c.label.length))).toEqual(new Set([200]));
  });

  it.each(["premiere", "fcp", "resolve", "avid", "neutral"] satisfies ExportTarget[])(
    "comes back whole from the FCP7 XML importer (%s)",
    (target) => {
      const text = sequenceToXmeml(writerInput(f, { target })).text;
      expect(Object.fromEntries(readXmeml(text))).toEqual(Object.fromEntries(want));
      const r = parseXmeml(text);
      expect("doc" in r && r.doc.markers.map((m) => [m.frame, m.label])).toEqual(f.doc.markers.map((m) => [m.frame, m.label]));
    },
  );

  it.each(["fcp", "resolve"] satisfies ExportTarget[])("places every FCPXML clip on its frames (%s)", (target) => {
    const text = sequenceToFcpxml(writerInput(f, { target })).text;
    if (sharedDataDir) expect(xmllint(text, sharedData("fcpxml", target === "resolve" ? "FCPXMLv1_10.dtd" : "FCPXMLv1_11.dtd"))).toBe("");
    else noteSkipped(`FCPXML DTD validation ${SHARED_DATA_MISSING}`);
    expect(Object.fromEntries(readFcpxml(text, f))).toEqual(Object.fromEntries(want));
  });

  it("places every OpenTimelineIO clip on its frames", () => {
    const text = sequenceToOtio(writerInput(f)).text;
    expect(Object.fromEntries(readOtio(text, f))).toEqual(Object.fromEntries(want));
    const markers = JSON.parse(text).tracks.markers.map((m: { name: string; marked_range: { start_time: { value: number } } }) => [
      m.marked_range.start_time.value,
      m.name,
    ]);
    expect(markers).toEqual(f.doc.markers.map((m) => [m.frame, m.label]));
  });

  it.each(["premiere", "fcp", "resolve", "avid", "neutral"] satisfies ExportTarget[])(
    "gives every EDL event its record and source range, readable by OpenTimelineIO's rules (%s)",
    (target) => {
      const text = sequenceToCmx3600(writerInput(f, { target })).text;
      const read = readEdl(text, seqRate);
      const m2 = target !== "fcp";
      const sfps = fps(seqRate);
      const byTrack = (names: string[]) =>
        f.doc.clips
          .filter((c) => names.includes(c.trackId))
          .sort((a, b) => a.recStart - b.recStart)
          .map((c) => {
            const m = f.metas[c.mediaId];
            const mfps = fps(m.info.frameRate);
            const same = Math.abs(mfps - sfps) < 0.000001;
            const len = same || !m2 ? c.recDur : Math.max(1, Math.round((c.recDur * mfps) / sfps));
            const src = m.sourceTcFrames + c.srcIn;
            return [startTc + c.recStart, startTc + c.recStart + c.recDur, src, src + len];
          });
      for (const [edlTrack, tracks] of [
        ["V", ["V1", "V2"]],
        ["A1", ["A1"]],
        ["A2", ["A2"]],
      ] as const) {
        const got = edlClips(read, edlTrack).map((c) => [c.recIn, c.recOut, c.srcIn, c.srcOut]);
        expect(got, edlTrack).toEqual(byTrack([...tracks]));
      }
    },
  );

  it("places every AAF source clip on its frames, read by the npm cfb reader", () => {
    const got = readAaf(sequenceToAaf(writerInput(f)).bytes);
    expect(got.size).toBe(f.doc.clips.length);
    for (const c of f.doc.clips) {
      const m = f.metas[c.mediaId];
      const a = got.get(`${c.trackId} ${c.recStart}`);
      expect(a && [a.recDur, a.media], c.label).toEqual([c.recDur, m.name]);
      // The source clip starts `head` sequence frames early, under the dissolve into it.
      const start = a!.head === 0 ? c.srcIn : sourceFrameAt(c, poolMediaOf(c.mediaId, m), f.doc.settings, -a!.head);
      expect(a!.startTime, c.label).toBe(start);
    }
  });
});
