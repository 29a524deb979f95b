// CMX3600 edit decision list: one flattened video layer (topmost wins) and up
// to four audio channels, as cuts and dissolves.
import { clipEnd, formatTimecode, hasKeyframes, type Clip, type SequenceDoc } from "../model";
import { cutLookup, TextChunks, warnDeliverables } from "./common";
import { sanitizeReel } from "./names";
import { checkedFrameRate } from "./time";
import type { ExportMediaMeta, ExportTarget, WriterInput, WriterResult } from "./types";
import { ExportWarnings } from "./warnings";

export interface CmxDialect {
  reelLength: number;
  sourceFileComments: boolean;
  audLine: boolean;
  m2Lines: boolean;
}

export const cmxDialect: Record<ExportTarget, CmxDialect> = {
  avid: { reelLength: 8, sourceFileComments: false, audLine: true, m2Lines: true },
  premiere: { reelLength: 8, sourceFileComments: true, audLine: false, m2Lines: true },
  resolve: { reelLength: 32, sourceFileComments: true, audLine: false, m2Lines: true },
  fcp: { reelLength: 8, sourceFileComments: false, audLine: false, m2Lines: false },
  neutral: { reelLength: 8, sourceFileComments: true, audLine: true, m2Lines: true },
};

export const CMX_CHANNEL_CODES: Readonly<Record<string, string>> = {
  V: "V",
  A1: "A",
  A2: "A2",
  A3: "A3",
  A4: "A4",
  "A1,A2": "AA",
  "A1,V": "B",
  "A1,A2,V": "AA/V",
  "A2,V": "A2/V",
};

export interface EdlEvent {
  channel: string;
  mediaId: string | null;
  reel: string;
  name: string;
  path: string;
  recIn: number;
  recOut: number;
  srcIn: number;
  srcOut: number;
  transition: "C" | "D";
  operand: number;
  outgoing: { reel: string; name: string; srcFrame: number } | null;
  m2Speed: number | null;
}

// Events and runs are made by constructors: V8 built the event literal some
// eight times slower (about 1 µs an event on a 10,000-clip timeline).
class EventRecord implements EdlEvent {
  transition: "C" | "D" = "C";
  operand = 0;
  outgoing: EdlEvent["outgoing"] = null;
  constructor(
    public channel: string,
    public mediaId: string | null,
    public reel: string,
    public name: string,
    public path: string,
    public recIn: number,
    public recOut: number,
    public srcIn: number,
    public srcOut: number,
    public m2Speed: number | null,
  ) {}
}

export interface VideoRun {
  start: number;
  end: number;
  clip: Clip | null;
}

class RunRecord implements VideoRun {
  constructor(
    public start: number,
    public end: number,
    public clip: Clip | null,
  ) {}
}

/** Topmost video clip per span between cut points; neighbours showing the same clip merge. */
export function flattenVideoRuns(doc: SequenceDoc): { runs: VideoRun[]; layered: boolean } {
  const tracks = doc.tracksOf("video");
  const perTrack = tracks.map((t) => doc.clipsOf(t.id));
  let count = 2;
  for (const list of perTrack) count += 2 * list.length;
  // Every clip edge, sorted natively as numbers, then each frame once.
  const all = new Float64Array(count);
  all[0] = 0;
  all[1] = doc.durationFrames();
  let k = 2;
  for (const list of perTrack) {
    for (const c of list) {
      all[k++] = c.recStart;
      all[k++] = clipEnd(c);
    }
  }
  all.sort();
  const cuts: number[] = [];
  for (let i = 0; i < all.length; i++) if (i === 0 || all[i] !== all[i - 1]) cuts.push(all[i]);
  const runs: VideoRun[] = [];
  let layered = false;
  // Spans ascend, so one cursor per track finds the clip under each span's first frame.
  const cursor = perTrack.map(() => 0);
  for (let i = 0; i + 1 < cuts.length; i++) {
    const a = cuts[i];
    const b = cuts[i + 1];
    let shown: Clip | null = null;
    let covering = 0;
    for (let k = tracks.length - 1; k >= 0; k--) {
      const list = perTrack[k];
      while (cursor[k] < list.length && clipEnd(list[cursor[k]]) <= a) cursor[k]++;
      const c = list[cursor[k]];
      if (!c || c.recStart > a) continue;
      covering++;
      shown ??= c;
    }
    if (covering > 1) layered = true;
    const last = runs[runs.length - 1];
    if (last && last.clip === shown) last.end = b;
    else runs.push(new RunRecord(a, b, shown));
  }
  return { runs, layered };
}

// Printable ASCII words separated by single spaces: already clean.
const CLEAN_EDL_TEXT = /^(?:[\x21-\x7E]+(?: [\x21-\x7E]+)*)?$/;

export function sanitizeEdlText(text: string): string {
  if (CLEAN_EDL_TEXT.test(text ?? "")) return text ?? "";
  return (text ?? "").replace(/[^\x20-\x7E]/g, " ").replace(/\s+/g, " ").trim();
}

/** make(frame), keeping the latest text of each frame by its low bits. */
function latestByFrame(make: (frame: number) => string): (frame: number) => string {
  const frames = new Float64Array(4096).fill(NaN);
  const texts: string[] = new Array(4096);
  return (f) => {
    const slot = f & 4095;
    if (frames[slot] === f) return texts[slot];
    frames[slot] = f;
    return (texts[slot] = make(f));
  };
}

// A cut's transition field and its empty operand.
const CUT = "C        ";

export function sequenceToCmx3600(input: WriterInput): WriterResult {
  const { doc } = input;
  const s = doc.settings;
  const seqRate = checkedFrameRate(s.frameRate);
  const seqFps = seqRate.num / seqRate.den;
  const d = cmxDialect[input.target ?? "premiere"] ?? cmxDialect.premiere;
  const w = new ExportWarnings();
  const metas = new Map<string, ExportMediaMeta>();
  const metaOf = (id: string) => {
    let m = metas.get(id);
    if (m === undefined) metas.set(id, (m = input.media(id)));
    return m;
  };

  // Sequence-wide losses.
  const transformed = doc.clips.filter((c) => c.transform);
  if (transformed.length) {
    const n = transformed.length;
    w.add(
      "TRANSFORM_DROPPED",
      `${n} clip${n === 1 ? "" : "s"} carry scale/position/rotation/crop that this format cannot express — they will arrive full-frame`,
      transformed[0].id,
    );
  }
  warnDeliverables(doc, w);
  if (doc.markers.length) w.add("MARKERS_DROPPED", `${doc.markers.length} marker(s) dropped — CMX3600 has no marker record`);
  if (doc.clips.some((c) => c.color)) w.add("COLOR_DROPPED", "per-clip color grades dropped — CMX3600 carries no grade (an ASC CDL sidecar would)");
  if (doc.clips.some((c) => c.opacity !== 1)) w.add("OPACITY_DROPPED", "clip opacity dropped — CMX3600 has no level for video");
  if (doc.clips.some((c) => c.speed)) {
    w.add(
      "SPEED_DROPPED",
      "retimed clips are written at their timeline length but at 100% speed — an EDL's M2 line is a source rate, not a per-clip ratio this writer emits",
    );
  }
  if (doc.clips.some((c) => c.keyframes && hasKeyframes(c))) {
    w.add(
      "KEYFRAMES_DROPPED",
      "keyframed values were dropped — an EDL describes cuts and dissolves and nothing else; each clip arrives at its static value",
    );
  }
  if (doc.clips.some((c) => c.gainDb !== 0)) w.add("GAIN_DROPPED", "audio gain dropped — CMX3600 has no clip level");
  if (doc.clips.some((c) => c.linkedGroupId)) {
    w.add("LINKS_DROPPED", "A/V links survive only where video and audio share one event (the B and AA/V channel maps)");
  }
  if (doc.tracks.some((t) => t.muted || t.solo || t.locked)) {
    w.add("TRACK_STATE_DROPPED", "track mute/solo/lock is not part of an EDL — every track was exported");
  }
  w.add(
    "SETTINGS_DROPPED",
    `sequence frame size (${s.width}x${s.height}) and audio sample rate (${s.audioSampleRate} Hz) are not part of an EDL — set them in the conforming host`,
  );

  const { runs, layered } = flattenVideoRuns(doc);
  if (layered) w.add("LAYERS_FLATTENED", "stacked video layers were flattened topmost-wins — only the visible frame survives");
  if (runs.some((r) => !r.clip)) w.add("GAP_DROPPED", "timeline gaps became BL (black) events — they come back as black media, not as gaps");

  // Per track, then per edit frame: no key text to make for every clip.
  const byCut = new Map<string, Map<number, (typeof doc.transitions)[number]>>();
  for (const t of doc.transitions) {
    let atTrack = byCut.get(t.trackId);
    if (atTrack === undefined) byCut.set(t.trackId, (atTrack = new Map()));
    if (!atTrack.has(t.editFrame)) atTrack.set(t.editFrame, t);
  }
  const transitionAt = (trackId: string, frame: number) => byCut.get(trackId)?.get(frame) ?? null;
  for (const t of doc.transitions) {
    if (t.alignment !== "start") {
      w.add(
        "TRANSITIONS_APPROXIMATED",
        `a ${t.alignment}-aligned transition at frame ${t.editFrame} became a D event starting at the cut — an EDL dissolve cannot begin anywhere else`,
        t.id,
      );
    }
  }

  // What an event needs of its media, worked out once per media: one lookup an event.
  interface MediaFacts {
    meta: ExportMediaMeta;
    reel: string;
    truncated: boolean;
    /** The media's rate where it differs from the sequence's (the M2 speed), else null. */
    m2: number | null;
    /** Whether an event of its own has been made (the media's warnings come with the first). */
    seen: boolean;
  }
  const facts = new Map<string, MediaFacts>();
  const factsOf = (mediaId: string): MediaFacts => {
    let f = facts.get(mediaId);
    if (f !== undefined) return f;
    const meta = metaOf(mediaId);
    const r = sanitizeReel(meta.reel ?? "", d.reelLength);
    const rate = checkedFrameRate(meta.info.frameRate);
    const mfps = rate.num / rate.den;
    f = { meta, reel: r.reel, truncated: r.truncated, m2: Math.abs(mfps - seqFps) < 0.000001 ? null : mfps, seen: false };
    facts.set(mediaId, f);
    return f;
  };
  /** Sequence frames in the media's frames. */
  const toMedia = (frames: number, mfps: number | null): number => {
    if (mfps === null) return frames;
    const conv = Math.round((frames * mfps) / seqFps);
    return frames !== 0 ? Math.max(1, conv) : 0;
  };
  /** The media's facts for an event of its own; the first one brings the warnings about the media itself. */
  const ownFacts = (mediaId: string): MediaFacts => {
    const f = factsOf(mediaId);
    if (f.seen) return f;
    f.seen = true;
    if (f.truncated) {
      // Say what became of the reel: none at all, characters a reel cannot hold, or too many.
      const reel = f.meta.reel ?? "";
      const kept = reel.replace(/[^A-Za-z0-9_]/g, "");
      const message =
        reel.trim() === ""
          ? `media ${mediaId} has no reel — its events carry the reel "${f.reel}"`
          : kept === ""
            ? `reel "${reel}" has no letter, digit or "_" an EDL reel can hold — its events carry the reel "${f.reel}"`
            : kept.length <= d.reelLength
              ? `reel "${reel}" was written as "${f.reel}" — an EDL reel holds letters, digits and "_" only`
              : `reel "${reel}" was shortened to "${f.reel}" (${d.reelLength}-character limit)`;
      w.add("REEL_TRUNCATED", message, mediaId);
    }
    if (!f.meta.path) w.add("MEDIA_UNRESOLVED", `media ${mediaId} has no path — the EDL carries its reel only`, mediaId);
    return f;
  };
  const nameOf = (clip: Clip, meta: ExportMediaMeta) => sanitizeEdlText(clip.label || meta.name);

  const dissolved = new Set<string>();
  const around = cutLookup(doc);
  const clipEvent = (clip: Clip, channel: string, t: number, l: number, allowDissolve: boolean): EdlEvent => {
    const own = ownFacts(clip.mediaId);
    const { meta, reel } = own;
    let m2 = own.m2;
    let head = toMedia(t - clip.recStart, m2);
    let len = toMedia(l - t, m2);
    if (m2 !== null && !d.m2Lines) {
      // Without an M2 line a scaled source range would disagree with the record's length.
      head = t - clip.recStart;
      len = l - t;
      m2 = null;
      w.add(
        "MIXED_RATES",
        `media ${clip.mediaId} runs at a different rate than the sequence — its source range was written in the record's frames (this dialect has no M2 line)`,
        clip.mediaId,
      );
    } else if (m2 !== null) {
      w.add(
        "MIXED_RATES",
        `media ${clip.mediaId} runs at a different rate than the sequence — its source range was scaled and an M2 speed line written`,
        clip.mediaId,
      );
    }
    const raw = clip.label || meta.name;
    const name = nameOf(clip, meta);
    if (name !== raw) w.add("NAME_SANITIZED", `clip name "${raw}" was reduced to 7-bit ASCII`, clip.id);
    const srcIn = meta.sourceTcFrames + clip.srcIn + head;
    const ev: EdlEvent = new EventRecord(channel, clip.mediaId, reel, name, meta.path, s.startTcFrames + t, s.startTcFrames + l, srcIn, srcIn + len, m2);
    const tr = allowDissolve ? transitionAt(clip.trackId, clip.recStart) : null;
    if (tr) {
      dissolved.add(tr.id);
      ev.transition = "D";
      ev.operand = tr.durFrames;
      const out = around(clip.trackId, clip.recStart).outgoing;
      if (out) {
        const outFacts = factsOf(out.mediaId);
        ev.outgoing = {
          reel: outFacts.reel,
          name: nameOf(out, outFacts.meta),
          srcFrame: outFacts.meta.sourceTcFrames + out.srcIn + toMedia(out.recDur, outFacts.m2),
        };
      } else {
        ev.outgoing = { reel: "BL", name: "BL", srcFrame: 0 };
      }
    }
    return ev;
  };

  const events: EdlEvent[] = [];
  for (const run of runs) {
    if (run.clip) events.push(clipEvent(run.clip, "V", run.start, run.end, run.start === run.clip.recStart));
    else {
      events.push(new EventRecord("V", null, "BL", "BL", "", s.startTcFrames + run.start, s.startTcFrames + run.end, 0, run.end - run.start, null));
    }
  }
  doc.tracksOf("audio").forEach((track, i) => {
    if (i >= 4) {
      w.add("UNSUPPORTED_FEATURE", `audio track ${track.name} was dropped — CMX3600 addresses at most four audio channels`, track.name);
      return;
    }
    for (const clip of doc.clipsOf(track.id)) events.push(clipEvent(clip, `A${i + 1}`, clip.recStart, clipEnd(clip), true));
  });

  for (const t of doc.transitions) {
    if (dissolved.has(t.id)) {
      w.add("TRANSITIONS_APPROXIMATED", "transitions were written as CMX dissolves (D) — the shape and any custom curve are not carried");
    } else {
      w.add("TRANSITIONS_DROPPED", `the transition at frame ${t.editFrame} was dropped — its edit point did not survive the flatten`, t.id);
    }
  }

  // Events that differ only by channel share one line. Groups are found per
  // record in, where there are only a few to compare.
  const sameLine = (a: EdlEvent, b: EdlEvent) =>
    a.reel === b.reel && a.recOut === b.recOut && a.srcIn === b.srcIn && a.srcOut === b.srcOut &&
    a.transition === b.transition && a.operand === b.operand;
  // Each group is its first event and a chain of the others (next[i], -1 ends it).
  const firsts: number[] = [];
  const next = new Int32Array(events.length).fill(-1);
  const lastOf: number[] = [];
  // The latest group of each record in, and for each group the one before it with the same record in.
  const lastAt = new Map<number, number>();
  const before: number[] = [];
  events.forEach((e, i) => {
    let g = lastAt.get(e.recIn);
    const latest = g;
    while (g !== undefined && g >= 0 && !sameLine(events[firsts[g]], e)) g = before[g];
    if (g !== undefined && g >= 0) {
      next[lastOf[g]] = i;
      lastOf[g] = i;
    } else {
      before.push(latest ?? -1);
      lastAt.set(e.recIn, firsts.length);
      firsts.push(i);
      lastOf.push(i);
    }
  });
  const merged: EdlEvent[] = [];
  for (const first of firsts) {
    const e = events[first];
    if (next[first] < 0) {
      merged.push(e);
      continue;
    }
    const channels: string[] = [];
    for (let i = first; i >= 0; i = next[i]) if (!channels.includes(events[i].channel)) channels.push(events[i].channel);
    channels.sort();
    const code = CMX_CHANNEL_CODES[channels.join(",")];
    if (!code || channels.length < 2) {
      for (let i = first; i >= 0; i = next[i]) merged.push(events[i]);
      continue;
    }
    const m = new EventRecord(channels.join(","), e.mediaId, e.reel, e.name, e.path, e.recIn, e.recOut, e.srcIn, e.srcOut, e.m2Speed);
    m.transition = e.transition;
    m.operand = e.operand;
    m.outgoing = e.outgoing;
    merged.push(m);
  }
  // A black event takes on the audio channels of the event after it that are
  // silent through the gap too, so a dissolve out of black does not open
  // those channels (readers refuse a track that begins with a transition).
  const blacks = merged.filter((e) => e.mediaId === null && e.channel === "V");
  if (blacks.length > 0) {
    const videoAt = new Map<number, EdlEvent>();
    for (const e of merged) if (e.channel.split(",").includes("V")) videoAt.set(e.recIn, e);
    // Each audio channel's events, in record order and never overlapping.
    const audio = new Map<string, EdlEvent[]>();
    for (const e of events) {
      if (e.channel === "V") continue;
      let list = audio.get(e.channel);
      if (list === undefined) audio.set(e.channel, (list = []));
      list.push(e);
    }
    const silent = (ch: string, from: number, to: number) => {
      const list = audio.get(ch) ?? [];
      let lo = 0;
      let hi = list.length;
      while (lo < hi) {
        const mid = (lo + hi) >> 1;
        if (list[mid].recIn < to) lo = mid + 1;
        else hi = mid;
      }
      // The last event starting before the gap's end reaches furthest.
      return lo === 0 || list[lo - 1].recOut <= from;
    };
    for (const black of blacks) {
      const after = videoAt.get(black.recOut);
      if (!after) continue;
      const channels = after.channel.split(",").filter((ch) => ch === "V" || silent(ch, black.recIn, black.recOut));
      if (channels.length > 1 && CMX_CHANNEL_CODES[channels.join(",")]) black.channel = channels.join(",");
    }
  }
  const collator = new Intl.Collator();
  // Channels are sorted, so an event holding video starts with V.
  const rank = new Uint8Array(merged.length);
  merged.forEach((e, i) => (rank[i] = e.channel.startsWith("V") ? 0 : 1));
  const order = merged.map((_, i) => i);
  order.sort((a, b) => {
    const x = merged[a];
    const y = merged[b];
    // Signs, not differences: a difference of two fractional fields is a new number per comparison.
    if (x.recIn !== y.recIn) return x.recIn < y.recIn ? -1 : 1;
    return rank[a] - rank[b] || (x.reel === y.reel ? 0 : collator.compare(x.reel, y.reel)) || a - b;
  });
  const ordered = order.map((i) => merged[i]);

  // seqRate is already checked. An event's record in is mostly the one
  // before's record out, and events on other channels share both: the
  // latest text of each frame, by a few low bits, is kept.
  const tc = latestByFrame((f) => formatTimecode(f, seqRate, s.dropFrame));
  // A loop, not a spread: a spread of every event overflows the call stack on long timelines.
  let reelWidth = 8;
  for (const e of ordered) reelWidth = Math.max(reelWidth, e.reel.length, e.outgoing?.reel.length ?? 0);
  // Reels and channel codes repeat: each is padded once.
  const padded = new Map<string, string>();
  const padReel = (reel: string) => {
    let p = padded.get(reel);
    if (p === undefined) padded.set(reel, (p = reel.padEnd(reelWidth)));
    return p;
  };
  // What a line holds between its number and its timecodes, per reel and channel code.
  const heads = new Map<string, Map<string, string>>();
  const headOf = (reel: string, code: string) => {
    let byCode = heads.get(reel);
    if (byCode === undefined) heads.set(reel, (byCode = new Map()));
    let h = byCode.get(code);
    if (h === undefined) byCode.set(code, (h = "  " + padReel(reel) + " " + code + "  "));
    return h;
  };
  // Record ranges repeat across channels: the latest text of each, by the record in's low bits.
  const recIns = new Float64Array(1024).fill(NaN);
  const recOuts = new Float64Array(1024);
  const recTexts: string[] = new Array(1024);
  const recordRange = (ri: number, ro: number) => {
    const slot = ri & 1023;
    if (recIns[slot] === ri && recOuts[slot] === ro) return recTexts[slot];
    recIns[slot] = ri;
    recOuts[slot] = ro;
    return (recTexts[slot] = tcSpace(ri) + tc(ro) + "\n");
  };
  // A timecode and the space after it, kept the same way as the timecodes.
  const tcSpace = latestByFrame((f) => tc(f) + " ");
  const line = (no: string, reel: string, code: string, trOperand: string, si: number, so: number, ri: number, ro: number) =>
    no + headOf(reel, code) + trOperand + tcSpace(si) + tcSpace(so) + recordRange(ri, ro);
  // A media's source file comment, once per path.
  const sourceLines = new Map<string, string>();
  const sourceLine = (path: string) => {
    let l = sourceLines.get(path);
    if (l === undefined) sourceLines.set(path, (l = `* SOURCE FILE: ${sanitizeEdlText(path)}\n`));
    return l;
  };
  const paddedCodes: Record<string, string> = {};
  for (const [k, v] of Object.entries(CMX_CHANNEL_CODES)) paddedCodes[k] = v.padEnd(4);

  const title = sanitizeEdlText(input.name);
  if (title !== input.name) w.add("NAME_SANITIZED", `the title "${input.name}" was reduced to 7-bit ASCII for the EDL header`);
  const out = new TextChunks();
  out.line(`TITLE: ${title}`);
  out.line(`FCM: ${s.dropFrame ? "DROP FRAME" : "NON-DROP FRAME"}`);
  if (d.audLine) {
    const used = (ch: string) => ordered.some((e) => e.channel.split(",").includes(ch));
    const aud = [used("A3") ? "3" : null, used("A4") ? "4" : null].filter(Boolean);
    if (aud.length) out.line(`AUD ${aud.join("    ")}`);
  }
  ordered.forEach((e, i) => {
    const no = i < 99 ? (i < 9 ? "00" : "0") + (i + 1) : String(i + 1);
    const code = paddedCodes[e.channel];
    // An event's lines go out as one piece.
    let text = "";
    if (e.outgoing) text = line(no, e.outgoing.reel, code, CUT, e.outgoing.srcFrame, e.outgoing.srcFrame, e.recIn, e.recIn);
    const trOperand = e.transition === "D" ? "D    " + String(Math.min(999, e.operand)).padStart(3, "0") + " " : CUT;
    text += line(no, e.reel, code, trOperand, e.srcIn, e.srcOut, e.recIn, e.recOut);
    if (d.m2Lines && e.m2Speed !== null) {
      text += `M2   ${padReel(e.reel)} ${e.m2Speed.toFixed(1).padStart(5, "0")}${" ".repeat(16)}${tc(e.srcIn)}\n`;
    }
    text += "* FROM CLIP NAME: " + (e.outgoing ? e.outgoing.name : e.name) + "\n";
    if (e.outgoing) text += "* TO CLIP NAME: " + e.name + "\n";
    if (d.sourceFileComments && e.path) text += sourceLine(e.path);
    out.push(text);
  });
  return { text: out.text(), warnings: w.list };
}
