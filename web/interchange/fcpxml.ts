// FCPXML 1.11 (1.10 for the "resolve" target): the lowest video track is the
// primary storyline, every other track is connected to it on a lane.
import {
  clipEnd,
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
  type TransitionRecord,
} from "../model";
import { cutLookup, decimalText, poolMediaOf, sameRate, warnDeliverables } from "./common";
import { fileUrl } from "./names";
import { toFcpxmlTransform } from "./placement";
import { checkedFrameRate, fcpxmlFrameDuration, fcpxmlTime, reduceRational } from "./time";
import type { ExportMediaMeta, WriterInput, WriterResult } from "./types";
import { ExportWarnings } from "./warnings";
import { xmlAttr, xmlElement as el, xmlProlog, XmlOut, type XmlAttrValue, type XmlBuilderNode } from "./xml";

export const FCPXML_VERSION = "1.11";
export const RESOLVE_VERSION = "1.10";

const COLOR_SPACE = "1-1-1 (Rec. 709)";
const CROSS_DISSOLVE = { name: "Cross Dissolve", uid: "FxPlug:4731E73A-8DAC-4113-9A30-AE85B1761265", filter: "filter-video" };
const AUDIO_CROSSFADE = { name: "Audio Crossfade", uid: "FFAudioTransition", filter: "filter-audio" };
const COLOR_ADJUSTMENTS = { name: "Color Adjustments", uid: "FxPlug:7E2022A5-202B-4EEB-A311-AC2B585D01B0" };

/** Attribute numbers: at most six decimals. */
const n6 = (v: number) => decimalText(v, 6);

interface FcpxmlItem {
  tlStart: number;
  tlEnd: number;
  /** Rational seconds of the item's own time at its start. */
  origin: { num: number; den: number };
  name: "asset-clip" | "gap" | "transition";
  rank: number;
  /** The start tag's attributes, as written (a clip's are made when it is written). */
  attrs: string;
  clip: ClipPart | null;
  children: XmlBuilderNode[] | null;
  trailing: XmlBuilderNode[] | null;
}

interface ClipPart {
  clip: Clip;
  track: Track;
  lane: number | null;
  offset: string;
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
  const assetIds = new Map<string, string>();
  const metas = new Map<string, ExportMediaMeta>();
  const mediaIds = new Set(doc.mediaRefs.keys());
  for (const c of doc.clips) mediaIds.add(c.mediaId);
  for (const mediaId of mediaIds) {
    const m = input.media(mediaId);
    const info = m.info;
    const rate = checkedFrameRate(info.frameRate);
    metas.set(mediaId, m);
    const id = nextRid();
    assetIds.set(mediaId, id);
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
        const mi = metas.get(incoming.mediaId) ?? input.media(incoming.mediaId);
        const mo = metas.get(outgoing.mediaId) ?? input.media(outgoing.mediaId);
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

  // A clip's item keeps only what it is made from until it is written, so a
  // long sequence holds few strings at once; the warnings and the grade's
  // effect id are taken when the item is made, in the order of the items.
  const clipItem = (clip: Clip, track: Track, lane: number | null, offset: string): FcpxmlItem => {
    const m = metas.get(clip.mediaId)!;
    const mrate = m.info.frameRate;
    const srcFrame = m.sourceTcFrames + clip.srcIn;
    const originFrames = Math.round((srcFrame * mrate.den * seqRate.num) / (mrate.num * seqRate.den));
    const label = clip.label ?? "";
    if (clip.role === "video" && clip.transform) {
      const t = normalizeTransform(clip.transform);
      if (!isIdentityTransform(t) && (t.anchorX !== 0 || t.anchorY !== 0)) {
        w.add(
          "TRANSFORM_APPROXIMATED",
          "the anchor was folded into the position — the frame is identical, but re-rotating the clip in the host will pivot about its centre",
          clip.id,
        );
      }
    }
    if (clip.color) {
      effectFor(COLOR_ADJUSTMENTS);
      if (clip.color.temperature !== 0 || clip.color.tint !== 0) {
        w.add("COLOR_DROPPED", "temperature/tint have no Color Adjustments parameter and were dropped", clip.id);
      }
    }
    if (clip.speed) w.add("SPEED_DROPPED", `clip "${label}" is retimed; this writer emits its timeline length at 100% speed`, clip.id);
    if (clip.keyframes && hasKeyframes(clip)) w.add("KEYFRAMES_DROPPED", `clip "${label}" is animated; this writer emits the static value only`, clip.id);
    return {
      tlStart: clip.recStart,
      tlEnd: clipEnd(clip),
      origin: reduceRational(originFrames * seqRate.den, seqRate.num),
      name: "asset-clip",
      rank: 1,
      attrs: "",
      clip: { clip, track, lane, offset },
      children: null,
      trailing: null,
    };
  };

  const clipAttrs = ({ clip, track, lane, offset }: ClipPart): string => {
    const m = metas.get(clip.mediaId)!;
    const info = m.info;
    const mrate = info.frameRate;
    return (
      xmlAttr("ref", assetIds.get(clip.mediaId)!) +
      xmlAttr("lane", lane) +
      xmlAttr("offset", offset) +
      xmlAttr("name", clip.label ?? "") +
      xmlAttr("start", fcpxmlTime(m.sourceTcFrames + clip.srcIn, mrate)) +
      xmlAttr("duration", fcpxmlTime(clip.recDur, seqRate)) +
      xmlAttr("format", resolve && info.hasVideo ? formatFor(mrate, info.width, info.height) : null) +
      xmlAttr("enabled", track.muted ? "0" : null) +
      xmlAttr("srcEnable", info.hasVideo && info.hasAudio ? clip.role : null)
    );
  };

  /** The adjust elements, written before everything else inside the clip. */
  const clipChildren = (clip: Clip): XmlBuilderNode[] | null => {
    const children: XmlBuilderNode[] = [];
    if (clip.role === "video") {
      const t = clip.transform ? normalizeTransform(clip.transform) : null;
      if (t && !isIdentityTransform(t)) {
        const info = metas.get(clip.mediaId)!.info;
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

  const gapItem = (from: number, to: number, offset: string): FcpxmlItem => ({
    tlStart: from,
    tlEnd: to,
    origin: { num: 3600, den: 1 },
    name: "gap",
    rank: 1,
    attrs: ' name="Gap"' + xmlAttr("offset", offset) + ' start="3600s"' + xmlAttr("duration", fcpxmlTime(to - from, seqRate)),
    clip: null,
    children: null,
    trailing: null,
  });

  const storyline = (track: Track, from: number): FcpxmlItem[] => {
    const off = (frame: number) => fcpxmlTime(frame - from, seqRate);
    const items: FcpxmlItem[] = [];
    let pos = from;
    for (const clip of doc.clipsOf(track.id)) {
      if (clip.recStart > pos) items.push(gapItem(pos, clip.recStart, off(pos)));
      items.push(clipItem(clip, track, null, off(clip.recStart)));
      pos = Math.max(pos, clipEnd(clip));
    }
    const transitions = doc.transitions
      .filter((t) => t.trackId === track.id)
      .map((t) => ({ t, start: t.editFrame - headOf(t) }))
      .sort((a, b) => a.start - b.start);
    for (const { t, start } of transitions) {
      const e = t.kind === "audio-crossfade" ? AUDIO_CROSSFADE : CROSS_DISSOLVE;
      items.push({
        tlStart: start,
        tlEnd: start + t.durFrames,
        origin: { num: 0, den: 1 },
        name: "transition",
        rank: 0,
        attrs: xmlAttr("name", e.name) + xmlAttr("offset", off(start)) + xmlAttr("duration", fcpxmlTime(t.durFrames, seqRate)),
        clip: null,
        children: [el(e.filter, [["ref", effectFor(e)], ["name", e.name]])],
        trailing: null,
      });
    }
    return items.sort((a, b) => a.tlStart - b.tlStart || a.rank - b.rank);
  };

  let spineItems: FcpxmlItem[] = primary ? storyline(primary, 0) : [];
  if (spineItems.length === 0 && doc.clips.length > 0) spineItems = [gapItem(0, doc.durationFrames(), "0s")];
  const anchors = spineItems.filter((i) => i.name !== "transition");
  // The last anchor starting at or before the frame (anchors are sorted by start), else the first.
  const anchorFor = (frame: number): FcpxmlItem => {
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
  const anchorTime = (a: FcpxmlItem, frame: number) =>
    secondsText(addSeconds(a.origin, { num: (frame - a.tlStart) * seqRate.den, den: seqRate.num }));
  // Connected clips and storylines, under their anchor; written with it.
  type Connected = FcpxmlItem | { lane: number; offset: string; items: FcpxmlItem[] };
  const connected = new Map<FcpxmlItem, Connected[]>();
  const markersOf = new Map<FcpxmlItem, XmlBuilderNode[]>();
  const connect = (a: FcpxmlItem, c: Connected): void => {
    const list = connected.get(a);
    if (list) list.push(c);
    else connected.set(a, [c]);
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
        connect(a, { lane, offset: anchorTime(a, i), items: storyline(track, i) });
      } else {
        for (const clip of clips) {
          const a = anchorFor(clip.recStart);
          connect(a, clipItem(clip, track, lane, anchorTime(a, clip.recStart)));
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
    if (!markersOf.has(a)) markersOf.set(a, []);
    markersOf.get(a)!.push(
      el("marker", [
        ["start", anchorTime(a, m.frame)],
        ["duration", fcpxmlFrameDuration(seqRate)],
        ["value", m.label],
      ]),
    );
  }

  function itemOut(o: XmlOut, item: FcpxmlItem): void {
    const conn = connected.get(item);
    const marks = markersOf.get(item);
    const part = item.clip;
    const attrs = part ? clipAttrs(part) : item.attrs;
    const children = part ? clipChildren(part.clip) : item.children;
    const trailing = part ? clipTrailing(part.clip) : item.trailing;
    if (!children && !conn && !marks && !trailing) {
      o.empty(item.name, attrs);
      return;
    }
    o.start(item.name, attrs);
    if (children) for (const c of children) o.node(c);
    if (conn) {
      for (const c of conn) {
        if ("items" in c) {
          const attrs: Array<[string, XmlAttrValue]> = [["lane", c.lane], ["offset", c.offset]];
          if (c.items.length === 0) o.empty("spine", attrs);
          else {
            o.start("spine", attrs);
            for (const item of c.items) itemOut(o, item);
            o.close();
          }
        } else itemOut(o, c);
      }
    }
    if (marks) for (const m of marks) o.node(m);
    if (trailing) for (const c of trailing) o.node(c);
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
