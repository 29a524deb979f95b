// FCPXML 1.11 (1.10 for the "resolve" target): the lowest video track is the
// primary storyline, every other track is connected to it on a lane.
import {
  clipEnd,
  gcd,
  hasKeyframes,
  headHandle,
  isIdentityTransform,
  mediaFrameCount,
  normalizeTransform,
  tailHandle,
  transitionZone,
  type Clip,
  type Rational,
  type Track,
  type Transform,
  type TransitionRecord,
} from "../model";
import { cutLookup, decimalText, poolMediaOf, sameRate, warnDeliverables } from "./common";
import { fileUrl } from "./names";
import { toFcpxmlTransform } from "./placement";
import { checkedFrameRate, fcpxmlFrameDuration, fcpxmlTime, reduceRational } from "./time";
import type { ExportMediaMeta, WriterInput, WriterResult } from "./types";
import { ExportWarnings } from "./warnings";
import {
  escapeXmlAttr,
  pad,
  stripXmlControlChars,
  xmlAttr,
  xmlElement as el,
  xmlProlog,
  XmlOut,
  type XmlAttrValue,
  type XmlBuilderNode,
} from "./xml";

export const FCPXML_VERSION = "1.11";
export const RESOLVE_VERSION = "1.10";

const COLOR_SPACE = "1-1-1 (Rec. 709)";
const CROSS_DISSOLVE = { name: "Cross Dissolve", uid: "FxPlug:4731E73A-8DAC-4113-9A30-AE85B1761265", filter: "filter-video" };
const AUDIO_CROSSFADE = { name: "Audio Crossfade", uid: "FFAudioTransition", filter: "filter-audio" };
const COLOR_ADJUSTMENTS = { name: "Color Adjustments", uid: "FxPlug:7E2022A5-202B-4EEB-A311-AC2B585D01B0" };

/** Attribute numbers: at most six decimals. */
const n6 = (v: number) => decimalText(v, 6);

const CLIP = 0;
const GAP = 1;
const TRANSITION = 2;

/**
 * Where items are written: the primary storyline, one connected track, or one
 * connected storyline. Its items share a depth and a lane, so the text around
 * a clip's values is made once per place (and per media, per gain...).
 */
interface Place {
  id: number;
  /** The track its clips come from (none for the gap of an empty primary track). */
  track: Track | null;
  lane: number | null;
  /** The depth its items were first written at; -1 before. */
  depth: number;
  /** The end of a clip holding only its volume or blend, per value. */
  volumeEnds: Map<number, string>;
  blendEnds: Map<number, string>;
  /** A transition's lines after its start tag, per effect id. */
  transitionEnds: Map<string, string>;
}

interface MediaRec {
  id: string;
  meta: ExportMediaMeta;
  /** A source frame's time, followed by the duration attribute's start. */
  startTime: (frames: number) => string;
  /** A clip's start tag up to the offset's value, per place. */
  heads: string[];
  /** A clip's start tag from the duration's closing quote on, per muted flag and role. */
  tails: string[];
}

/** A storyline connected to an anchor. */
interface Storyline {
  lane: number;
  offset: string;
  items: Item[];
}

class Item {
  /** Connected clips and storylines, written inside the item. */
  conn: Array<Item | Storyline> | null = null;
  marks: XmlBuilderNode[] | null = null;
  /** The item's own time at its start in rational seconds, once asked for. */
  origin: { num: number; den: number } | null = null;
  constructor(
    readonly kind: typeof CLIP | typeof GAP | typeof TRANSITION,
    readonly tlStart: number,
    readonly tlEnd: number,
    readonly place: Place,
    /** The frame offsets count from, or the anchor they are in the time of. */
    readonly from: number,
    readonly anchor: Item | null,
    /** A clip's source frame in its media's frames; a transition's duration. */
    readonly frames: number,
    readonly clip: Clip | null,
    readonly media: MediaRec | null,
    /** A video clip's transform when it is not the identity. */
    readonly transform: Transform | null,
    /** A transition's effect and its id. */
    readonly effect: { name: string; filter: string } | null,
    readonly effectId: string,
  ) {}
}

const isItem = (c: Item | Storyline): c is Item => c instanceof Item;

// Anything an attribute value needs changed for: a character to escape or one to remove.
const ATTR_WORK = /[&<>"'\u0000-\u0008\u000B\u000C\u000E-\u001F\uFFFE\uFFFF]/;

/** An attribute's value as xmlAttr writes it. */
export function attrValue(text: string): string {
  return ATTR_WORK.test(text) ? escapeXmlAttr(stripXmlControlChars(text)) : text;
}

/**
 * fcpxmlTime for one rate, followed by `after`. A time's reduction depends
 * only on its numerator modulo the rate's numerator, so the divisor and the
 * text after the numerator are kept per residue, and a time costs one
 * remainder and one number's text.
 */
export function fcpxmlTimeAt(rate: { num: number; den: number }, after = ""): (frames: number) => string {
  const { num, den } = rate;
  if (!Number.isInteger(num) || !Number.isInteger(den) || num <= 0 || num > 65536 || den <= 0) {
    return (frames) => fcpxmlTime(frames, rate) + after;
  }
  const zero = "0s" + after;
  const divisors = new Int32Array(num);
  const tails: string[] = [];
  return (frames) => {
    const f = Math.trunc(frames);
    if (f === 0) return zero;
    const n = f * den;
    const r = Math.abs(n) % num;
    if (!(r >= 0)) return fcpxmlTime(frames, rate) + after;
    let g = divisors[r];
    if (g === 0) {
      divisors[r] = g = gcd(num, r);
      const d = num / g;
      tails[r] = (d === 1 ? "s" : "/" + d + "s") + after;
    }
    return String(n / g) + tails[r];
  };
}

function addSeconds(a: { num: number; den: number }, b: { num: number; den: number }) {
  return reduceRational(a.num * b.den + b.num * a.den, a.den * b.den);
}

function secondsText(r: { num: number; den: number }): string {
  const x = reduceRational(r.num, r.den);
  if (x.num === 0) return "0s";
  return x.den === 1 ? `${x.num}s` : `${x.num}/${x.den}s`;
}

function modDateOf(now: string | undefined): string | null {
  const m = /^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})/.exec(now ?? "");
  return m ? `${m[1]}-${m[2]}-${m[3]} ${m[4]}:${m[5]}:${m[6]} +0000` : null;
}

function rateName(rate: Rational): string {
  const fps = rate.num / rate.den;
  return Number.isInteger(fps) ? String(fps) : String(Math.round(fps * 100));
}

export function sequenceToFcpxml(input: WriterInput): WriterResult {
  const { doc } = input;
  const s = doc.settings;
  const seqRate = checkedFrameRate(s.frameRate);
  const resolve = input.target === "resolve";
  const w = new ExportWarnings();
  let counter = 0;
  const nextRid = () => `r${++counter}`;

  warnDeliverables(doc, w);

  // Resources.
  const formats: Array<Array<[string, XmlAttrValue]>> = [];
  const formatIds = new Map<string, string>();
  const formatFor = (rate: Rational, width: number, height: number): string => {
    const key = `${rate.num}/${rate.den}@${width}x${height}`;
    let id = formatIds.get(key);
    if (!id) {
      id = nextRid();
      formatIds.set(key, id);
      formats.push([
        ["id", id],
        ["name", `FFVideoFormat${height}p${rateName(rate)}`],
        ["frameDuration", fcpxmlFrameDuration(rate)],
        ["width", width],
        ["height", height],
        ["colorSpace", COLOR_SPACE],
      ]);
    }
    return id;
  };
  const effects: Array<Array<[string, XmlAttrValue]>> = [];
  const effectIds = new Map<string, string>();
  const effectFor = (e: { name: string; uid: string }): string => {
    let id = effectIds.get(e.uid);
    if (!id) {
      id = nextRid();
      effectIds.set(e.uid, id);
      effects.push([["id", id], ["name", e.name], ["uid", e.uid]]);
    }
    return id;
  };

  formatFor(seqRate, s.width, s.height);

  const assets: XmlBuilderNode[] = [];
  const medias = new Map<string, MediaRec>();
  const mediaIds = new Set(doc.mediaRefs.keys());
  for (const c of doc.clips) mediaIds.add(c.mediaId);
  for (const mediaId of mediaIds) {
    const m = input.media(mediaId);
    const info = m.info;
    const rate = checkedFrameRate(info.frameRate);
    const id = nextRid();
    medias.set(mediaId, { id, meta: m, startTime: fcpxmlTimeAt(info.frameRate, '" duration="'), heads: [], tails: [] });
    if (!m.path) w.add("MEDIA_UNRESOLVED", `media "${m.name}" has no file path — the host will import it offline`, mediaId);
    if (info.isVfr) w.add("UNSUPPORTED_FEATURE", `media "${m.name}" is variable frame rate; FCPXML can only state its nominal rate`, mediaId);
    if (!sameRate(rate, seqRate)) {
      w.add("MIXED_RATES", `media "${m.name}" runs at a different rate than the sequence; the host will conform it`, mediaId);
    }
    const channels = Number(m.extra?.audioChannels);
    const audioChannels = Number.isInteger(channels) && channels > 0 ? channels : 2;
    assets.push(
      el(
        "asset",
        [
          ["id", id],
          ["name", m.name],
          ["uid", m.umid ? m.umid.toUpperCase() : null],
          ["start", fcpxmlTime(m.sourceTcFrames, rate)],
          ["duration", fcpxmlTime(mediaFrameCount(poolMediaOf(mediaId, m)), rate)],
          ["hasVideo", info.hasVideo ? "1" : "0"],
          ["format", info.hasVideo ? formatFor(rate, info.width, info.height) : null],
          ["videoSources", info.hasVideo ? 1 : null],
          ["hasAudio", info.hasAudio ? "1" : "0"],
          ["audioSources", info.hasAudio ? 1 : null],
          ["audioChannels", info.hasAudio ? audioChannels : null],
          ["audioRate", info.hasAudio ? s.audioSampleRate : null],
        ],
        [el("media-rep", [["kind", "original-media"], ["src", m.path ? fileUrl(m.path) : `./${m.name}`]])],
      ),
    );
  }

  // Tracks and links.
  for (const t of doc.tracks) {
    if (t.locked || t.solo) w.add("TRACK_STATE_DROPPED", `track "${t.name}" is locked/soloed; FCPXML lanes have neither flag`, t.name);
  }
  if (doc.clips.some((c) => c.linkedGroupId)) {
    w.add("LINKS_DROPPED", "A/V link groups become separate lanes; relink them in the host if it matters");
  }

  // Final Cut centres every transition on its cut; an odd length puts the
  // extra frame after the cut, as the timeline itself does.
  const headOf = (t: TransitionRecord) => t.editFrame - transitionZone({ ...t, alignment: "center" }).start;
  const effectName = (t: TransitionRecord) => (t.kind === "audio-crossfade" ? AUDIO_CROSSFADE : CROSS_DISSOLVE).name;
  const around = cutLookup(doc);
  for (const t of doc.transitions) {
    if (t.alignment !== "center") {
      w.add(
        "TRANSITIONS_APPROXIMATED",
        `"${effectName(t)}" at frame ${t.editFrame} is ${t.alignment}-aligned; Final Cut centres every transition on its cut`,
        t.id,
      );
    }
    const h = headOf(t);
    const { incoming, outgoing } = around(t.trackId, t.editFrame);
    let handled = false;
    if (incoming && outgoing) {
      try {
        const mi = medias.get(incoming.mediaId)?.meta ?? input.media(incoming.mediaId);
        const mo = medias.get(outgoing.mediaId)?.meta ?? input.media(outgoing.mediaId);
        handled =
          tailHandle(outgoing, poolMediaOf(outgoing.mediaId, mo), s) >= t.durFrames - h &&
          headHandle(incoming, poolMediaOf(incoming.mediaId, mi), s) >= h;
      } catch {
        handled = false;
      }
    }
    if (!handled) {
      w.add(
        "TRANSITIONS_APPROXIMATED",
        `"${effectName(t)}" at frame ${t.editFrame} has no media handles for the host to fill it from; it will be shortened`,
        t.id,
      );
    }
  }

  // Lanes.
  const videoTracks = doc.tracksOf("video");
  const audioTracks = doc.tracksOf("audio");
  const primary: Track | undefined = videoTracks[0] ?? audioTracks[0];
  const laneOf = (t: Track) => (t.kind === "video" ? t.index : videoTracks.length ? -(t.index + 1) : -t.index);
  const seqTime = fcpxmlTimeAt(seqRate);
  const NAME = '" name="';
  const clipOffsetTime = fcpxmlTimeAt(seqRate, NAME);

  let places = 0;
  const newPlace = (track: Track | null, lane: number | null): Place => ({
    id: places++,
    track,
    lane,
    depth: -1,
    volumeEnds: new Map(),
    blendEnds: new Map(),
    transitionEnds: new Map(),
  });

  // A clip's item keeps only numbers and the records it is made from until it
  // is written, so a long sequence holds few strings at once; the warnings and
  // the grade's effect id are taken when the item is made, in the order of the items.
  const clipItem = (clip: Clip, place: Place, from: number, anchor: Item | null): Item => {
    const media = medias.get(clip.mediaId)!;
    const srcFrame = media.meta.sourceTcFrames + clip.srcIn;
    let transform: Transform | null = null;
    if (clip.role === "video" && clip.transform) {
      const t = normalizeTransform(clip.transform);
      if (!isIdentityTransform(t)) {
        transform = t;
        if (t.anchorX !== 0 || t.anchorY !== 0) {
          w.add(
            "TRANSFORM_APPROXIMATED",
            "the anchor was folded into the position — the frame is identical, but re-rotating the clip in the host will pivot about its centre",
            clip.id,
          );
        }
      }
    }
    if (clip.color) {
      effectFor(COLOR_ADJUSTMENTS);
      if (clip.color.temperature !== 0 || clip.color.tint !== 0) {
        w.add("COLOR_DROPPED", "temperature/tint have no Color Adjustments parameter and were dropped", clip.id);
      }
    }
    if (clip.speed) w.add("SPEED_DROPPED", `clip "${clip.label ?? ""}" is retimed; this writer emits its timeline length at 100% speed`, clip.id);
    if (clip.keyframes && hasKeyframes(clip)) {
      w.add("KEYFRAMES_DROPPED", `clip "${clip.label ?? ""}" is animated; this writer emits the static value only`, clip.id);
    }
    return new Item(CLIP, clip.recStart, clipEnd(clip), place, from, anchor, srcFrame, clip, media, transform, null, "");
  };

  const gapItem = (start: number, end: number, place: Place, from: number): Item =>
    new Item(GAP, start, end, place, from, null, 0, null, null, null, null, "");

  /**
   * Rational seconds of an anchor's own time at its start: the start it is
   * written with, on its media's grid, so that what is connected to it counts
   * sequence frames from there and lands on the sequence's frames.
   */
  const originOf = (a: Item) => {
    if (a.origin) return a.origin;
    const r = a.media?.meta.info.frameRate;
    return (a.origin = r ? reduceRational(Math.trunc(a.frames) * r.den, r.num) : { num: 3600, den: 1 });
  };
  const anchorTime = (a: Item, frame: number) =>
    secondsText(addSeconds(originOf(a), { num: (frame - a.tlStart) * seqRate.den, den: seqRate.num }));

  const storyline = (track: Track, clips: readonly Clip[], from: number, place: Place): Item[] => {
    const items: Item[] = [];
    let pos = from;
    for (const clip of clips) {
      if (clip.recStart > pos) items.push(gapItem(pos, clip.recStart, place, from));
      items.push(clipItem(clip, place, from, null));
      pos = Math.max(pos, clipEnd(clip));
    }
    const transitions = doc.transitions
      .filter((t) => t.trackId === track.id)
      .map((t) => ({ t, start: t.editFrame - headOf(t) }))
      .sort((a, b) => a.start - b.start);
    for (const { t, start } of transitions) {
      const e = t.kind === "audio-crossfade" ? AUDIO_CROSSFADE : CROSS_DISSOLVE;
      items.push(new Item(TRANSITION, start, start + t.durFrames, place, from, null, t.durFrames, null, null, null, e, effectFor(e)));
    }
    // Transitions go before the clips starting with them.
    const rank = (i: Item) => (i.kind === TRANSITION ? 0 : 1);
    return items.sort((a, b) => a.tlStart - b.tlStart || rank(a) - rank(b));
  };

  const primaryPlace = newPlace(primary ?? null, null);
  let spineItems: Item[] = primary ? storyline(primary, doc.clipsOf(primary.id), 0, primaryPlace) : [];
  if (spineItems.length === 0 && doc.clips.length > 0) spineItems = [gapItem(0, doc.durationFrames(), primaryPlace, 0)];
  const anchors = spineItems.filter((i) => i.kind !== TRANSITION);
  // The last anchor starting at or before the frame (anchors are sorted by start), else the first.
  const anchorFor = (frame: number): Item => {
    let lo = 0;
    let hi = anchors.length - 1;
    let found = 0;
    while (lo <= hi) {
      const mid = (lo + hi) >> 1;
      if (anchors[mid].tlStart <= frame) {
        found = mid;
        lo = mid + 1;
      } else hi = mid - 1;
    }
    return anchors[found];
  };
  // Connected clips and storylines, under their anchor; written with it.
  const connect = (a: Item, c: Item | Storyline): void => {
    if (a.conn) a.conn.push(c);
    else a.conn = [c];
  };

  if (anchors.length) {
    for (const track of doc.tracks) {
      if (track === primary) continue;
      const clips = doc.clipsOf(track.id);
      if (clips.length === 0) continue;
      const lane = laneOf(track);
      const transitions = doc.transitions.filter((t) => t.trackId === track.id);
      if (transitions.length) {
        let i = clips[0].recStart;
        for (const t of transitions) i = Math.min(i, t.editFrame - headOf(t));
        const a = anchorFor(i);
        connect(a, { lane, offset: anchorTime(a, i), items: storyline(track, clips, i, newPlace(track, null)) });
      } else {
        const place = newPlace(track, lane);
        for (const clip of clips) {
          const a = anchorFor(clip.recStart);
          connect(a, clipItem(clip, place, 0, a));
        }
      }
    }
  }

  if (doc.markers.length) {
    w.add("UNSUPPORTED_FEATURE", "marker colours have no FCPXML equivalent (Final Cut colours markers by state)");
  }
  const sortedMarkers = [...doc.markers].sort((a, b) => a.frame - b.frame);
  for (const m of sortedMarkers) {
    // Primary items never overlap: only the last one starting at or before the frame can hold it.
    const a = anchors.length ? anchorFor(m.frame) : undefined;
    if (!a || !(a.tlStart <= m.frame && m.frame < a.tlEnd)) {
      w.add("MARKERS_DROPPED", `marker "${m.label}" at frame ${m.frame} sits outside every clip and cannot be attached`, m.id);
      continue;
    }
    const marker = el("marker", [
      ["start", anchorTime(a, m.frame)],
      ["duration", fcpxmlFrameDuration(seqRate)],
      ["value", m.label],
    ]);
    if (a.marks) a.marks.push(marker);
    else a.marks = [marker];
  }

  const offsetOf = (item: Item): string => (item.anchor ? anchorTime(item.anchor, item.tlStart) : seqTime(item.tlStart - item.from));

  /** Lines made once for a place, at its depth. */
  const linesAt = (depth: number, build: (o: XmlOut) => void): string => {
    const o = new XmlOut(depth);
    build(o);
    return o.done();
  };

  /** A clip's start tag up to the offset's value (whose text brings the name attribute's start). */
  const clipHead = (media: MediaRec, place: Place, depth: number): string => {
    let head = place.depth === depth ? media.heads[place.id] : undefined;
    if (head === undefined) {
      head = pad(depth) + "<asset-clip" + xmlAttr("ref", media.id) + xmlAttr("lane", place.lane) + ' offset="';
      if (place.depth === depth) media.heads[place.id] = head;
    }
    return head;
  };

  /** A clip's start tag from the duration's closing quote to its last attribute. */
  const tailOf = (media: MediaRec, track: Track, role: string): string => {
    const k = role === "video" ? 0 : role === "audio" ? 1 : -1;
    const slot = k < 0 ? -1 : (track.muted ? 2 : 0) + k;
    let tail = slot < 0 ? undefined : media.tails[slot];
    if (tail === undefined) {
      const info = media.meta.info;
      tail =
        '"' +
        xmlAttr("format", resolve && info.hasVideo ? formatFor(info.frameRate, info.width, info.height) : null) +
        xmlAttr("enabled", track.muted ? "0" : null) +
        xmlAttr("srcEnable", info.hasVideo && info.hasAudio ? role : null);
      if (slot >= 0) media.tails[slot] = tail;
    }
    return tail;
  };

  /** The clip's start tag, without its closing ">" or "/>". */
  const clipTag = (item: Item, depth: number): string => {
    const clip = item.clip!;
    const media = item.media!;
    return (
      clipHead(media, item.place, depth) +
      (item.anchor ? anchorTime(item.anchor, item.tlStart) + NAME : clipOffsetTime(item.tlStart - item.from)) +
      attrValue(clip.label ?? "") +
      '" start="' +
      media.startTime(media.meta.sourceTcFrames + clip.srcIn) +
      seqTime(clip.recDur) +
      tailOf(media, item.place.track!, clip.role)
    );
  };

  /** The adjust elements, written before everything else inside the clip. */
  const clipChildren = (item: Item): XmlBuilderNode[] | null => {
    const clip = item.clip!;
    const children: XmlBuilderNode[] = [];
    if (clip.role === "video") {
      const t = item.transform;
      if (t) {
        const info = item.media!.meta.info;
        const ft = toFcpxmlTransform(t, { width: info.width, height: info.height, rotation: info.rotation ?? 0 }, s);
        // The document type wants the crop before the transform.
        if (ft.trim) {
          children.push(
            el("adjust-crop", [["mode", "trim"]], [
              el("trim-rect", [
                ["left", n6(ft.trim.left)],
                ["top", n6(ft.trim.top)],
                ["right", n6(ft.trim.right)],
                ["bottom", n6(ft.trim.bottom)],
              ]),
            ]),
          );
        }
        children.push(
          el("adjust-transform", [
            ["position", `${n6(ft.position[0])} ${n6(ft.position[1])}`],
            ["scale", `${n6(ft.scale[0])} ${n6(ft.scale[1])}`],
            ["rotation", n6(ft.rotation)],
          ]),
        );
      }
      if (clip.opacity !== 1) children.push(el("adjust-blend", [["amount", n6(clip.opacity)]]));
    } else if (clip.gainDb !== 0) {
      children.push(el("adjust-volume", [["amount", `${n6(clip.gainDb)}dB`]]));
    }
    return children.length ? children : null;
  };

  /** The grade, written after everything else inside the clip. */
  const clipTrailing = (clip: Clip): XmlBuilderNode[] | null => {
    const g = clip.color;
    if (!g) return null;
    return [
      el("filter-video", [["ref", effectFor(COLOR_ADJUSTMENTS)], ["name", COLOR_ADJUSTMENTS.name]], [
        el("param", [["name", "Exposure"], ["value", n6(g.exposure)]]),
        el("param", [["name", "Contrast"], ["value", n6(g.contrast - 1)]]),
        el("param", [["name", "Saturation"], ["value", n6(g.saturation - 1)]]),
      ]),
    ];
  };

  /**
   * The rest of a clip holding at most one adjust element, from its start
   * tag's end on; made once per place and value.
   */
  const simpleEnd = (clip: Clip, place: Place, depth: number): string => {
    if (clip.role === "video") return clip.opacity === 1 ? "/>\n" : adjustEnd(place.blendEnds, clip.opacity, "adjust-blend", "", depth);
    return clip.gainDb === 0 ? "/>\n" : adjustEnd(place.volumeEnds, clip.gainDb, "adjust-volume", "dB", depth);
  };
  const adjustEnd = (ends: Map<number, string>, value: number, name: string, unit: string, depth: number): string => {
    let end = ends.get(value);
    if (end === undefined) {
      end = ">\n" + linesAt(depth, (sub) => sub.enter("asset-clip").node(el(name, [["amount", n6(value) + unit]])).close());
      ends.set(value, end);
    }
    return end;
  };

  function clipOut(o: XmlOut, item: Item): void {
    const depth = o.depth;
    const place = item.place;
    if (place.depth < 0) place.depth = depth;
    const clip = item.clip!;
    const tag = clipTag(item, depth);
    if (!item.conn && !item.marks && !clip.color && !item.transform && place.depth === depth) {
      o.raw(tag + simpleEnd(clip, place, depth));
      return;
    }
    const children = clipChildren(item);
    const trailing = clipTrailing(clip);
    if (!children && !item.conn && !item.marks && !trailing) {
      o.raw(tag + "/>\n");
      return;
    }
    o.raw(tag + ">\n").enter("asset-clip");
    if (children) for (const c of children) o.node(c);
    inside(o, item);
    if (trailing) for (const c of trailing) o.node(c);
    o.close();
  }

  /** Connected items and markers. */
  function inside(o: XmlOut, item: Item): void {
    if (item.conn) {
      for (const c of item.conn) {
        if (isItem(c)) itemOut(o, c);
        else {
          const attrs: Array<[string, XmlAttrValue]> = [["lane", c.lane], ["offset", c.offset]];
          if (c.items.length === 0) o.empty("spine", attrs);
          else {
            o.start("spine", attrs);
            for (const i of c.items) itemOut(o, i);
            o.close();
          }
        }
      }
    }
    if (item.marks) for (const m of item.marks) o.node(m);
  }

  function itemOut(o: XmlOut, item: Item): void {
    if (item.kind === CLIP) return clipOut(o, item);
    const offset = offsetOf(item);
    if (item.kind === TRANSITION) {
      const e = item.effect!;
      const depth = o.depth;
      const place = item.place;
      if (place.depth < 0) place.depth = depth;
      const tag =
        pad(depth) +
        "<transition" +
        xmlAttr("name", e.name) +
        ' offset="' +
        offset +
        '" duration="' +
        seqTime(item.frames) +
        '">\n';
      let end = place.depth === depth ? place.transitionEnds.get(item.effectId) : undefined;
      if (end === undefined) {
        end = linesAt(depth, (sub) => sub.enter("transition").empty(e.filter, [["ref", item.effectId], ["name", e.name]]).close());
        if (place.depth === depth) place.transitionEnds.set(item.effectId, end);
      }
      o.raw(tag + end);
      return;
    }
    const attrs = ' name="Gap" offset="' + offset + '" start="3600s"' + xmlAttr("duration", seqTime(item.tlEnd - item.tlStart));
    if (!item.conn && !item.marks) {
      o.empty("gap", attrs);
      return;
    }
    o.start("gap", attrs);
    inside(o, item);
    o.close();
  }

  const out = new XmlOut();
  out.raw(xmlProlog("<!DOCTYPE fcpxml>"));
  out.start("fcpxml", [["version", resolve ? RESOLVE_VERSION : FCPXML_VERSION]]).start("resources");
  for (const f of formats) out.empty("format", f);
  for (const a of assets) out.node(a);
  for (const e of effects) out.empty("effect", e);
  out.close().start("library").start("event", [["name", input.name]]);
  out.start("project", [["name", input.name], ["modDate", modDateOf(input.now)]]);
  out.start("sequence", [
    ["format", "r1"],
    ["duration", fcpxmlTime(doc.durationFrames(), seqRate)],
    ["tcStart", fcpxmlTime(s.startTcFrames, seqRate)],
    ["tcFormat", s.dropFrame ? "DF" : "NDF"],
    ["audioLayout", "stereo"],
    ["audioRate", `${s.audioSampleRate / 1000}k`],
  ]);
  if (spineItems.length === 0) out.empty("spine");
  else {
    out.start("spine");
    for (const item of spineItems) itemOut(out, item);
    out.close();
  }
  out.close().close().close().close().close();
  return { text: out.done(), warnings: w.list };
}
