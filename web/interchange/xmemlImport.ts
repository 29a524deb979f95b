// Reads FCP7 interchange XML (any xmeml version, by the version 4 rules) into
// a new sequence. Everything it cannot carry is skipped with a warning; only
// unreadable text, a missing sequence or a broken result is an error.
import {
  SequenceDoc,
  makeRate,
  newRecordId,
  type Clip,
  type MediaInfo,
  type MediaRef,
  type Marker,
  type PoolMedia,
  type Rational,
  type Track,
  type TransitionRecord,
} from "../model";
import { sequenceToMediaFrames } from "./common";
import { fileUrlToPath } from "./names";
import { fromXmemlMotion } from "./placement";
import { parseTimecodeAt } from "./time";
import { ExportWarnings, type ExportWarning } from "./warnings";
import { XmlNode } from "./xmlnode";

export interface XmemlLocator {
  path: string | null;
  name: string;
  reel: string | null;
  sourceTcFrames: number;
}

export interface XmemlImport {
  doc: SequenceDoc;
  media: PoolMedia[];
  locators: Map<string, XmemlLocator>;
  name: string;
  warnings: ExportWarning[];
}

export interface XmemlFileInfo {
  id: string;
  name: string;
  durationFrames: number;
  rate: Rational;
  width: number;
  height: number;
  hasVideo: boolean;
  hasAudio: boolean;
  path: string | null;
  reel: string | null;
  sourceTcFrames: number;
  channels: number;
}

// Values read from the document.
function childText(node: XmlNode | null, name: string): string | undefined {
  const c = node?.child(name);
  return c ? c.allText().trim() : undefined;
}

const DECIMAL = /^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/;

function num(node: XmlNode | null, name: string): number | undefined {
  const t = childText(node, name);
  if (t === undefined || !DECIMAL.test(t)) return undefined;
  // "1e400" reads as Infinity, which no frame, size or level can be.
  const n = Number(t);
  return Number.isFinite(n) ? n : undefined;
}

function int(node: XmlNode | null, name: string, dflt: number): number {
  const n = num(node, name);
  return n === undefined ? dflt : Math.round(n);
}

function flagOf(node: XmlNode | null, name: string): boolean | undefined {
  const t = childText(node, name);
  return t === undefined ? undefined : t.toUpperCase() === "TRUE";
}

/** Follows direct children by name. */
function path(node: XmlNode | null, ...names: string[]): XmlNode | null {
  let cur = node;
  for (const n of names) cur = cur?.child(n) ?? null;
  return cur;
}

function readXmemlRate(node: XmlNode | null): Rational | null {
  const rate = node?.child("rate") ?? null;
  const tb = int(rate, "timebase", 0);
  if (!rate || tb <= 0) return null;
  return flagOf(rate, "ntsc") ? makeRate(tb * 1000, 1001) : makeRate(tb, 1);
}

function readTimecodeFrames(tc: XmlNode | null, rate: Rational): number {
  if (!tc) return 0;
  const f = num(tc, "frame");
  if (f !== undefined) return Math.round(f);
  const s = childText(tc, "string");
  if (!s) return 0;
  try {
    return parseTimecodeAt(s, rate);
  } catch {
    return 0;
  }
}

function positive(v: number, dflt: number): number {
  return Number.isFinite(v) && v >= 1 ? Math.round(v) : dflt;
}

function dbFromLevel(level: number): number {
  if (level <= 0) return -96;
  return Math.round(20 * Math.log10(level) * 1e4) / 1e4;
}

function parameterOf(effect: XmlNode, id: string, fallbackToFirst: boolean): XmlNode | null {
  const params = effect.childrenNamed("parameter");
  return params.find((p) => childText(p, "parameterid") === id) ?? (fallbackToFirst ? (params[0] ?? null) : null);
}

function paramValue(effect: XmlNode, id: string, dflt: number): number {
  return num(parameterOf(effect, id, false), "value") ?? dflt;
}

export function parseXmeml(text: string, opts: { idFactory?: () => string } = {}): XmemlImport | { error: ExportWarning } {
  const clean = text.replace(/^\uFEFF/, "").replace(/\r\n?/g, "\n");
  const root = XmlNode.parse(clean);
  if (!root) return { error: { code: "MALFORMED", message: "not well-formed XML" } };
  const seq = root.name === "sequence" ? root : root.first("sequence");
  if (!seq) return { error: { code: "NO_SEQUENCE", message: "no <sequence> element found" } };

  const w = new ExportWarnings();
  const nextId = opts.idFactory ?? newRecordId;

  const version = root.attr("version");
  if (root.name === "xmeml" && version !== undefined && version !== "4") {
    w.add("UNSUPPORTED_VERSION", `xmeml version "${version}" is not v4; it was read with the v4 rules`);
  }
  let rate = readXmemlRate(seq);
  if (!rate) {
    w.add("RATE_ASSUMED", "the sequence declares no <rate>; 24fps was assumed rather than inheriting a clip's rate");
    rate = makeRate(24, 1);
  }
  const seqRate = rate;
  const vchar = path(seq, "media", "video", "format", "samplecharacteristics");
  const width = positive(num(vchar, "width") ?? 1920, 1920);
  const height = positive(num(vchar, "height") ?? 1080, 1080);
  const sampleRate = positive(num(path(seq, "media", "audio", "format", "samplecharacteristics"), "samplerate") ?? 48000, 48000);
  const seqTc = seq.child("timecode") ?? null;
  let dropFrame = (childText(seqTc, "displayformat") ?? "").toUpperCase() === "DF";
  const nominal = Math.round(seqRate.num / seqRate.den);
  if (dropFrame && nominal !== 30 && nominal !== 60) {
    // Drop frame exists only at 30 and 60; anything else is read as non-drop.
    w.add("UNSUPPORTED_FEATURE", `the sequence declares drop-frame timecode at ${nominal}fps — it was read as non-drop`, "dropFrame");
    dropFrame = false;
  }
  const settings = {
    frameRate: seqRate,
    width,
    height,
    startTcFrames: Math.max(0, readTimecodeFrames(seqTc, seqRate)),
    dropFrame,
    audioSampleRate: sampleRate,
  };

  // File definitions: the first one per id wins.
  const defs = new Map<string, XmlNode>();
  for (const f of root.descendants("file")) {
    const id = f.attr("id");
    if (!id || f.children.length === 0) continue;
    const first = defs.get(id);
    if (!first) defs.set(id, f);
    else if (
      childText(first, "name") !== childText(f, "name") ||
      childText(first, "pathurl") !== childText(f, "pathurl") ||
      childText(first, "duration") !== childText(f, "duration")
    ) {
      w.add("MALFORMED", `two <file id="${id}"> definitions disagree; the first one was used`, id);
    }
  }
  const infos = new Map<string, XmemlFileInfo>();
  const fileInfo = (id: string, itemRate: Rational | null): XmemlFileInfo => {
    const known = infos.get(id);
    if (known) return known;
    const def = defs.get(id) ?? null;
    // A file without its own rate runs at the rate of the clip that uses it.
    const fileRate = readXmemlRate(def) ?? itemRate ?? seqRate;
    const video = path(def, "media", "video");
    const audio = path(def, "media", "audio");
    const chars = path(video, "samplecharacteristics");
    const tc = def?.child("timecode") ?? null;
    const pathurl = childText(def, "pathurl") ?? "";
    const reel = childText(path(tc, "reel"), "name") ?? "";
    const info: XmemlFileInfo = {
      id,
      name: childText(def, "name") || id,
      durationFrames: Math.max(0, int(def, "duration", 0)),
      rate: fileRate,
      width: positive(num(chars, "width") ?? width, width),
      height: positive(num(chars, "height") ?? height, height),
      hasVideo: video !== null,
      hasAudio: audio !== null,
      path: pathurl ? fileUrlToPath(pathurl) : null,
      reel: reel || null,
      sourceTcFrames: Math.max(0, readTimecodeFrames(tc, fileRate)),
      channels: Math.max(1, int(audio, "channelcount", audio ? 2 : 1)),
    };
    if (info.hasAudio && info.channels > 2) {
      w.add("UNSUPPORTED_FEATURE", `"${info.name}" declares ${info.channels} audio channels; the timeline model carries stereo`, id);
    }
    infos.set(id, info);
    return info;
  };

  const tracks: Track[] = [];
  const clips: Clip[] = [];
  const transitions: TransitionRecord[] = [];
  const clipByItemId = new Map<string, Clip>();
  const linkPairs: Array<[string, string]> = [];
  let effectsDropped = false;

  // Placed ranges per track, sorted by start, for the overlap check.
  const placed = new Map<string, Array<[number, number]>>();
  const firstStartingAfter = (list: Array<[number, number]>, frame: number) => {
    let lo = 0;
    let hi = list.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (list[mid][0] <= frame) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  };
  const overlapsPlaced = (trackId: string, start: number, end: number): boolean => {
    const list = placed.get(trackId) ?? [];
    const i = firstStartingAfter(list, start);
    // Ranges on a track never overlap each other, so only the two neighbours can touch [start, end).
    return (i > 0 && list[i - 1][1] > start) || (i < list.length && list[i][0] < end);
  };
  const place = (trackId: string, start: number, end: number) => {
    if (!placed.has(trackId)) placed.set(trackId, []);
    const list = placed.get(trackId)!;
    list.splice(firstStartingAfter(list, start), 0, [start, end]);
  };

  /** A clip's neighbouring transition items, as {start, end, edit frame}. */
  type Around = { before: TransitionSpan | null; after: TransitionSpan | null };
  const readClipItem = (item: XmlNode, track: Track, prevEnd: number, around: Around): number => {
    const name = childText(item, "name") || "?";
    let file: XmlNode | null;
    const mediasource = item.child("mediasource") ?? item.child("mediaSource");
    const multi = mediasource ?? item.firstDescendant("multiclip") ?? item.firstDescendant("mcsequence");
    const nested = item.child("sequence");
    if (multi) {
      file = multi.firstDescendant("file") ?? item.child("file");
      w.add("MULTICAM_FLATTENED", `multicam/merged clip "${name}" was flattened to its first angle`, name);
    } else if (nested) {
      file = nested.firstDescendant("file");
      w.add("NESTED_FLATTENED", `nested sequence "${name}" was flattened to its first source clip`, name);
    } else {
      file = item.child("file");
    }
    const fileId = file?.attr("id");
    if (!fileId) {
      w.add("BAD_CLIPITEM", `clipitem "${name}" has no usable <file> — skipped`, name);
      return prevEnd;
    }
    const itemRate = readXmemlRate(item);
    const info = fileInfo(fileId, itemRate);
    if (item.firstDescendant("speed") || item.firstDescendant("timemap")) {
      w.add("SPEED_DROPPED", "clip speed/retime was dropped (clips play at 100%)");
    }
    if (flagOf(item, "enabled") === false) {
      w.add("UNSUPPORTED_FEATURE", "disabled clipitems were imported enabled — the timeline model has no per-clip enable", "clipitem/enabled");
    }
    if (childText(path(item, "labels"), "label2")) {
      w.add(
        "UNSUPPORTED_FEATURE",
        "clip label colours (<labels><label2>) have no timeline-model equivalent and were dropped",
        "clipitem/labels",
      );
    }
    if (item.child("marker")) {
      w.add("MARKERS_DROPPED", "clip-level markers were dropped; only sequence markers are imported");
    }
    // in/out count in the clipitem's own rate; the record edges in the sequence's.
    const toSource = (v: number) =>
      itemRate && (itemRate.num !== info.rate.num || itemRate.den !== info.rate.den)
        ? Math.round((v * info.rate.num * itemRate.den) / (info.rate.den * itemRate.num))
        : v;
    const toRecord = (v: number) =>
      itemRate ? Math.round((v * seqRate.num * itemRate.den) / (seqRate.den * itemRate.num)) : v;
    const { before, after } = around;
    let start = int(item, "start", -1);
    let end = int(item, "end", -1);
    // A "-1" edge lies at the transition next to it: its start, or its end.
    if (start === -1) start = before ? before.start : prevEnd;
    // Under a transition a short head reads as a negative in: it counts
    // until the edit, where the clip's own source begins.
    const underHead = before !== null && start < before.edit;
    const inRaw = underHead ? int(item, "in", 0) : Math.max(0, int(item, "in", 0));
    const outRaw = int(item, "out", inRaw);
    if (end === -1) end = after ? after.end : start + Math.max(1, toRecord(outRaw - inRaw));
    let srcIn = toSource(inRaw);
    // The media under a transition becomes a cut at its edit frame, with handles.
    if (before && start < before.edit && end > before.edit) {
      // Sequence frames before the edit, in the file's frames as srcIn is.
      srcIn += sequenceToMediaFrames(before.edit - start, info.rate, seqRate);
      start = before.edit;
    }
    srcIn = Math.max(0, srcIn);
    if (after && end > after.edit && start < after.edit) end = after.edit;
    if (start < 0) {
      w.add("UNSUPPORTED_FEATURE", `clipitem "${name}" started before frame 0 — its head was trimmed`, `clipitem/negative-start ${name}`);
      srcIn += -start;
      start = 0;
    }
    if (end <= start) {
      w.add("BAD_CLIPITEM", `clipitem "${name}" has an empty record range — skipped`, name);
      return prevEnd;
    }
    if (overlapsPlaced(track.id, start, end)) {
      w.add("OVERLAP_DROPPED", `clipitem "${name}" overlapped another item on ${track.name} — skipped`, name);
      return end;
    }

    // Effects: opacity, level, basic motion and crop are read; the rest is dropped.
    let opacity = 1;
    let gainDb = 0;
    let read = 0;
    let basic: XmlNode | null = null;
    let crop: XmlNode | null = null;
    for (const filter of item.childrenNamed("filter")) {
      const effect = filter.first("effect");
      if (!effect) continue;
      const id = (childText(effect, "effectid") ?? "").toLowerCase();
      if (id === "opacity" && track.kind === "video") {
        const v = num(parameterOf(effect, "opacity", true), "value");
        if (v !== undefined) {
          opacity = Math.min(1, Math.max(0, Math.round((v / 100) * 1e6) / 1e6));
          read++;
        }
      } else if (id === "audiolevels" && track.kind === "audio") {
        const v = num(parameterOf(effect, "level", true), "value");
        if (v !== undefined) {
          gainDb = dbFromLevel(v);
          read++;
        }
      } else if (id === "basic" && track.kind === "video") {
        basic = effect;
        read++;
      } else if (id === "crop" && track.kind === "video") {
        crop = effect;
        read++;
      }
    }
    if (!effectsDropped && item.countDescendants("effect") > read) effectsDropped = true;
    let transform = null;
    if (basic || crop) {
      const centre = basic ? path(parameterOf(basic, "center", false), "value") : null;
      transform = fromXmemlMotion(
        {
          scalePercent: basic ? paramValue(basic, "scale", 100) : 100,
          rotation: basic ? paramValue(basic, "rotation", 0) : 0,
          centerH: num(centre, "horiz") ?? 0,
          centerV: num(centre, "vert") ?? 0,
          crop: crop
            ? {
                left: paramValue(crop, "left", 0),
                right: paramValue(crop, "right", 0),
                top: paramValue(crop, "top", 0),
                bottom: paramValue(crop, "bottom", 0),
              }
            : null,
        },
        { width: info.width, height: info.height, rotation: 0 },
        { width, height },
      );
    }
    const clip: Clip = {
      id: nextId(),
      trackId: track.id,
      mediaId: `xmeml:${fileId}`,
      role: track.kind,
      recStart: start,
      recDur: end - start,
      srcIn,
      linkedGroupId: null,
      gainDb,
      opacity,
      color: null,
      transform,
      keyframes: null,
      speed: null,
      label: childText(item, "name") || info.name,
    };
    clips.push(clip);
    place(track.id, start, end);
    const itemId = item.attr("id");
    if (itemId) {
      clipByItemId.set(itemId, clip);
      for (const link of item.childrenNamed("link")) {
        const ref = childText(link, "linkclipref");
        if (ref && ref !== itemId) linkPairs.push([itemId, ref]);
      }
    }
    return end;
  };

  const readTransition = (item: XmlNode, track: Track): TransitionRecord | null => {
    const span = transitionSpan(item);
    if (!span) return null;
    const { durFrames, alignment, edit: editFrame } = span;
    return {
      id: nextId(),
      trackId: track.id,
      editFrame,
      durFrames,
      kind: track.kind === "video" ? "cross-dissolve" : "audio-crossfade",
      alignment,
      fadeShape: "equal-power",
    };
  };

  for (const kind of ["video", "audio"] as const) {
    const group = path(seq, "media", kind);
    (group?.childrenNamed("track") ?? []).forEach((tn, index) => {
      const track: Track = {
        id: nextId(),
        kind,
        index,
        name: `${kind === "video" ? "V" : "A"}${index + 1}`,
        muted: flagOf(tn, "enabled") === false,
        solo: false,
        locked: flagOf(tn, "locked") === true,
      };
      tracks.push(track);
      let prevEnd = 0;
      const items = tn.children.filter((c) => c.name === "transitionitem" || c.name === "clipitem" || c.name === "generatoritem");
      const spanAt = (i: number) => (items[i]?.name === "transitionitem" ? transitionSpan(items[i]) : null);
      items.forEach((child, i) => {
        if (child.name === "transitionitem") {
          const t = readTransition(child, track);
          if (t) {
            transitions.push(t);
            prevEnd = t.editFrame;
          }
        } else if (child.name === "clipitem") {
          prevEnd = readClipItem(child, track, prevEnd, { before: spanAt(i - 1), after: spanAt(i + 1) });
        } else {
          // Generators (slugs, titles, colour mattes) have no media: they stay as a gap.
          const name = childText(child, "name") || "generator";
          w.add("GENERATOR_DROPPED", `generator item "${name}" on ${track.name} was imported as a gap`, name);
          const end = int(child, "end", -1);
          prevEnd = end >= 0 ? end : int(child, "start", prevEnd) + Math.max(1, int(child, "out", 1) - int(child, "in", 0));
        }
      });
    });
  }
  for (const kind of ["video", "audio"] as const) {
    if (tracks.some((t) => t.kind === kind)) continue;
    tracks.push({ id: nextId(), kind, index: 0, name: kind === "video" ? "V1" : "A1", muted: false, solo: false, locked: false });
  }
  if (effectsDropped) w.add("EFFECTS_DROPPED", "effects/motion parameters beyond opacity and audio level were dropped");

  // Links: union-find over clip item ids.
  const parent = new Map<string, string>();
  const find = (x: string): string => {
    let r = x;
    while (parent.has(r) && parent.get(r) !== r) r = parent.get(r)!;
    parent.set(x, r);
    return r;
  };
  for (const [a, b] of linkPairs) {
    if (!clipByItemId.has(a) || !clipByItemId.has(b)) continue;
    const ra = find(a);
    const rb = find(b);
    if (ra !== rb) parent.set(rb, ra);
  }
  const groups = new Map<string, Clip[]>();
  for (const [itemId, clip] of clipByItemId) {
    if (!parent.has(itemId)) continue;
    const r = find(itemId);
    if (!groups.has(r)) groups.set(r, []);
    groups.get(r)!.push(clip);
  }
  for (const members of groups.values()) {
    if (members.length < 2) continue;
    const gid = nextId();
    for (const c of members) c.linkedGroupId = gid;
  }

  const markers: Marker[] = seq.childrenNamed("marker").map((m) => ({
    id: nextId(),
    frame: Math.max(0, int(m, "in", 0)),
    label: childText(m, "name") ?? "",
    color: markerColor(m.child("color")),
  }));

  // Media, in the order first met.
  const fps = (r: Rational) => r.num / r.den;
  const usedFrames = new Map<string, number>();
  for (const c of clips) usedFrames.set(c.mediaId, Math.max(usedFrames.get(c.mediaId) ?? 1, c.srcIn + c.recDur));
  const media: PoolMedia[] = [];
  const locators = new Map<string, XmemlLocator>();
  const mediaRefs: Array<[string, MediaRef]> = [];
  for (const f of infos.values()) {
    const id = `xmeml:${f.id}`;
    const hasVideo = f.hasVideo || !f.hasAudio;
    let nbFrames: number | null = f.durationFrames || null;
    let durationSec = f.durationFrames ? f.durationFrames / fps(f.rate) : 0;
    if (hasVideo && nbFrames === null) {
      nbFrames = usedFrames.get(id) ?? 1;
      durationSec = nbFrames / fps(f.rate);
    }
    const info: MediaInfo = {
      durationSec,
      hasVideo,
      hasAudio: f.hasAudio,
      width: f.width,
      height: f.height,
      frameRate: f.rate,
      isVfr: false,
      nbFrames,
    };
    media.push({ id, info, ptsTable: null });
    mediaRefs.push([id, { kind: "local", id, info, ptsTable: null }]);
    locators.set(id, { path: f.path, name: f.name, reel: f.reel, sourceTcFrames: f.sourceTcFrames });
  }
  if (media.length) w.add("MEDIA_OFFLINE", `${media.length} media reference(s) were imported offline — relink them to their files`);

  let doc: SequenceDoc;
  try {
    doc = new SequenceDoc({ settings, tracks, clips, transitions, markers, mediaRefs, idFactory: opts.idFactory });
    doc.pruneInvalidTransitions();
    doc.assertInvariants();
  } catch (e) {
    const message = e instanceof Error ? e.message : String(e);
    return { error: { code: "MALFORMED", message: `the imported timeline failed its structural checks: ${message}` } };
  }
  return { doc, media, locators, name: childText(seq, "name") || "Imported Sequence", warnings: w.list };
}

type TransitionSpan = { start: number; end: number; edit: number; durFrames: number; alignment: "start" | "end" | "center" };

function transitionSpan(item: XmlNode): TransitionSpan | null {
  const start = int(item, "start", -1);
  const end = int(item, "end", -1);
  if (start < 0 || end <= start) return null;
  const durFrames = Math.max(2, end - start);
  const a = (childText(item, "alignment") ?? "center").toLowerCase();
  const alignment = a.startsWith("start") ? "start" : a.startsWith("end") ? "end" : "center";
  const edit = alignment === "start" ? start : alignment === "end" ? end : start + Math.floor(durFrames / 2);
  return { start, end, edit, durFrames, alignment };
}

function markerColor(color: XmlNode | null): string {
  const parts = ["red", "green", "blue"].map((k) => num(color, k));
  if (parts.some((p) => p === undefined)) return "#ffffff";
  return (
    "#" +
    parts
      .map((p) => {
        let v = p!;
        if (v > 255) v /= 257;
        v = Math.min(255, Math.max(0, Math.round(v)));
        return v.toString(16).padStart(2, "0");
      })
      .join("")
  );
}
