// FCP7 interchange XML (xmeml version 4) in the dialects its readers expect.
import {
  clipEnd,
  hasKeyframes,
  isIdentityTransform,
  isStandardRate,
  mediaFrameCount,
  normalizeTransform,
  sourceEndExclusive,
  transitionZone,
  type Clip,
  type Rational,
  type Track,
  type TransitionRecord,
} from "../model";
import { cutLookup, decimalText, parseHexColor, poolMediaOf, sameRate, warnDeliverables } from "./common";
import { fileUrlLocalhost } from "./names";
import { toXmemlMotion } from "./placement";
import { checkedFrameRate, premiereTicks, timecodeAt, xmemlRate } from "./time";
import type { ExportMediaMeta, ExportTarget, WriterInput, WriterResult } from "./types";
import { ExportWarnings } from "./warnings";
import { serializeXml, serializeXmlFragment, stripXmlControlChars, xmlElement as el, type XmlBuilderNode, type XmlChild } from "./xml";

export interface XmemlDialect {
  pproTicks: boolean;
  masterClipId: boolean;
  sequenceUuid: boolean;
  loggingInfo: boolean;
  labels: boolean;
  markerColor: boolean;
  minusOneAtTransitions: boolean;
  outputChannelIndex: boolean;
}

function dialect(flags: string): XmemlDialect {
  const on = (i: number) => flags[i] === "1";
  return {
    pproTicks: on(0),
    masterClipId: on(1),
    sequenceUuid: on(2),
    loggingInfo: on(3),
    labels: on(4),
    markerColor: on(5),
    minusOneAtTransitions: on(6),
    outputChannelIndex: on(7),
  };
}

export const xmemlDialects: Record<ExportTarget, XmemlDialect> = {
  premiere: dialect("11111101"),
  fcp: dialect("01011110"),
  resolve: dialect("00000000"),
  avid: dialect("00011100"),
  neutral: dialect("00011100"),
};

const NIL_UUID = "00000000-0000-0000-0000-000000000000";
const MAX_GAIN_DB = 12;

export function levelFromDb(gainDb: number): number {
  return Math.round(10 ** (gainDb / 20) * 1e6) / 1e6;
}

const int = (v: number) => String(Math.trunc(v) || 0);
const flag = (v: boolean) => (v ? "TRUE" : "FALSE");
const motion = (v: number) => decimalText(v, 8);
const text = (name: string, value: string | number) => el(name, {}, [typeof value === "number" ? int(value) : value]);

function rateEl(rate: Rational): XmlBuilderNode {
  const r = xmemlRate(rate);
  return el("rate", {}, [text("timebase", r.timebase), text("ntsc", flag(r.ntsc))]);
}

function timecodeEl(frames: number, rate: Rational, dropFrame: boolean, reel: string | null): XmlBuilderNode {
  const df = dropFrame && [30, 60].includes(xmemlRate(rate).timebase);
  return el("timecode", {}, [
    rateEl(rate),
    text("string", timecodeAt(frames, rate, df)),
    text("frame", frames),
    text("displayformat", df ? "DF" : "NDF"),
    reel ? el("reel", {}, [text("name", reel)]) : null,
  ]);
}

function parameter(name: string, id: string, min: string, max: string, value: string): XmlBuilderNode {
  return el("parameter", {}, [text("name", name), text("parameterid", id), text("valuemin", min), text("valuemax", max), text("value", value)]);
}

function motionEffect(name: string, id: string, params: XmlBuilderNode[]): XmlBuilderNode {
  return el("filter", {}, [
    el("effect", {}, [
      text("name", name),
      text("effectid", id),
      text("effectcategory", "motion"),
      text("effecttype", "motion"),
      text("mediatype", "video"),
      ...params,
    ]),
  ]);
}

interface ItemPlan {
  clip: Clip;
  track: Track;
  id: string;
  mediaNo: number;
  trackIndex: number;
  clipIndex: number;
  out: number;
}

export function sequenceToXmeml(input: WriterInput): WriterResult {
  const { doc } = input;
  const d = xmemlDialects[input.target ?? "neutral"] ?? xmemlDialects.neutral;
  const s = doc.settings;
  const seqRate = checkedFrameRate(s.frameRate);
  const w = new ExportWarnings();

  // Numbering: media and clip items in one walk over the tracks.
  const mediaOrder: string[] = [];
  const mediaNumber = new Map<string, number>();
  const metas = new Map<string, ExportMediaMeta>();
  const items: ItemPlan[] = [];
  const itemByClip = new Map<string, ItemPlan>();
  const unmappable = new Set<string>();
  for (const kind of ["video", "audio"] as const) {
    doc.tracksOf(kind).forEach((track, ti) => {
      doc.clipsOf(track.id).forEach((clip, ci) => {
        if (!metas.has(clip.mediaId)) {
          const meta = input.media(clip.mediaId);
          checkedFrameRate(meta.info.frameRate);
          metas.set(clip.mediaId, meta);
          mediaOrder.push(clip.mediaId);
          mediaNumber.set(clip.mediaId, mediaOrder.length);
        }
        const meta = metas.get(clip.mediaId)!;
        let out: number;
        try {
          // A retimed clip is written at 100 % speed, as its warning says.
          out = sourceEndExclusive(clip.speed ? { ...clip, speed: null } : clip, poolMediaOf(clip.mediaId, meta), s);
        } catch {
          unmappable.add(clip.mediaId);
          out = clip.srcIn + clip.recDur;
        }
        const plan: ItemPlan = {
          clip,
          track,
          id: `clipitem-${items.length + 1}`,
          mediaNo: mediaNumber.get(clip.mediaId)!,
          trackIndex: ti + 1,
          clipIndex: ci + 1,
          out,
        };
        items.push(plan);
        itemByClip.set(clip.id, plan);
      });
    });
  }

  // Sequence, track, media, then clip warnings.
  warnDeliverables(doc, w);
  if (!isStandardRate(seqRate)) {
    w.add("EXOTIC_RATE", `sequence rate ${seqRate.num}/${seqRate.den} is not a standard NLE timebase; hosts may refuse or reinterpret it`);
  }
  if (s.dropFrame && ![30, 60].includes(xmemlRate(seqRate).timebase)) {
    w.add("UNSUPPORTED_FEATURE", "drop-frame timecode is only defined at 30/60fps — the sequence timecode was written NDF", "dropFrame");
  }
  for (const kind of ["video", "audio"] as const) {
    for (const t of doc.tracksOf(kind)) {
      if (t.solo) w.add("TRACK_STATE_DROPPED", `track ${t.name} is soloed; xmeml has no solo flag — it was written unsoloed`, t.name);
    }
  }
  for (const id of mediaOrder) {
    const m = metas.get(id)!;
    const rate = m.info.frameRate;
    if (!m.path) w.add("MEDIA_UNRESOLVED", `media "${m.name}" has no path — the host will import it offline`, id);
    if (m.info.isVfr) {
      w.add("UNSUPPORTED_FEATURE", `media "${m.name}" is variable frame rate; xmeml has no VFR concept — it was written at its nominal rate`, id);
    }
    if (!isStandardRate(rate)) w.add("EXOTIC_RATE", `media "${m.name}" has a non-standard rate ${rate.num}/${rate.den}`, id);
    if (!sameRate(rate, seqRate)) {
      w.add("MIXED_RATES", `media "${m.name}" runs at a different rate than the sequence; hosts conform cross-rate clips differently`, id);
    }
    if (stripXmlControlChars(m.name) !== m.name) {
      w.add("NAME_SANITIZED", `media name "${stripXmlControlChars(m.name)}" contained control characters that XML forbids — they were removed`, id);
    }
    if (unmappable.has(id)) {
      w.add(
        "UNSUPPORTED_FEATURE",
        `media "${m.name}" could not be frame-mapped (VFR without a PTS table) — source out was approximated`,
        `unmappable ${id}`,
      );
    }
  }
  for (const { clip } of items) {
    const label = clip.label ?? "";
    if (stripXmlControlChars(label) !== label) {
      w.add("NAME_SANITIZED", `clip name "${stripXmlControlChars(label)}" contained control characters that XML forbids — they were removed`, clip.id);
    }
    if (clip.role === "video" && clip.transform) {
      const t = normalizeTransform(clip.transform);
      if (t.scaleX < 0 || t.scaleY < 0) {
        w.add(
          "TRANSFORM_DROPPED",
          `clip "${label || clip.id}" is mirrored by a negative scale; FCP7's Basic Motion has no negative scale, so it arrives unmirrored`,
          clip.id,
        );
      }
      if (t.anchorX !== 0 || t.anchorY !== 0) {
        w.add(
          "TRANSFORM_APPROXIMATED",
          "the anchor was folded into the centre — the frame is identical, but re-rotating the clip in the host will pivot about its centre",
          clip.id,
        );
      }
    }
    if (clip.role === "audio" && clip.gainDb > MAX_GAIN_DB) {
      w.add("GAIN_DROPPED", `clip "${label}" is +${clip.gainDb}dB; xmeml's audiolevels filter tops out at +12dB — the gain was clamped`, clip.id);
    }
    if (clip.color) {
      w.add(
        "COLOR_DROPPED",
        `clip "${label}" carries a colour grade; xmeml has no grade element — it was dropped (the clip is label-flagged instead)`,
        clip.id,
      );
    }
    if (clip.speed) w.add("SPEED_DROPPED", `clip "${label}" is retimed; this writer emits its timeline length at 100% speed`, clip.id);
    if (hasKeyframes(clip)) w.add("KEYFRAMES_DROPPED", `clip "${label}" is animated; this writer emits the static value only`, clip.id);
  }

  // The "-1" clip edges of the fcp dialect, in the layout other editors
  // write: a "-1" start is the start of the transition before the clip and a
  // "-1" end the end of the one after it, and in/out cover the media under
  // the transition (the incoming clip's in moves back to the transition's
  // start, the outgoing clip's out on to its end). Written only where the
  // media has that head, and where the clip plays its source one to one.
  const headUnder = new Map<string, number>();
  const tailUnder = new Map<string, number>();
  if (d.minusOneAtTransitions) {
    const around = cutLookup(doc);
    for (const t of doc.transitions) {
      const z = transitionZone(t);
      const { incoming, outgoing } = around(t.trackId, t.editFrame);
      const pre = t.editFrame - z.start;
      if (incoming && (outgoing || pre > 0) && incoming.srcIn >= pre) headUnder.set(incoming.id, pre);
      const p = outgoing ? itemByClip.get(outgoing.id) : undefined;
      if (outgoing && incoming && p && p.out - outgoing.srcIn === outgoing.recDur) tailUnder.set(outgoing.id, z.end - t.editFrame);
    }
  }
  const fileWritten = new Set<string>();

  const fileEl = (mediaId: string, no: number): XmlBuilderNode => {
    const id = `file-${no}`;
    if (fileWritten.has(mediaId)) return el("file", { id });
    fileWritten.add(mediaId);
    const m = metas.get(mediaId)!;
    const info = m.info;
    const rate = info.frameRate;
    return el("file", { id }, [
      text("name", m.name),
      m.path ? text("pathurl", fileUrlLocalhost(m.path)) : null,
      rateEl(rate),
      text("duration", mediaFrameCount(poolMediaOf(mediaId, m))),
      timecodeEl(m.sourceTcFrames, rate, false, m.reel || null),
      el("media", {}, [
        info.hasVideo
          ? el("video", {}, [el("samplecharacteristics", {}, [rateEl(rate), text("width", info.width), text("height", info.height)])])
          : null,
        info.hasAudio
          ? el("audio", {}, [
              el("samplecharacteristics", {}, [text("depth", "16"), text("samplerate", s.audioSampleRate)]),
              text("channelcount", "2"),
            ])
          : null,
      ]),
    ]);
  };

  const filtersOf = (clip: Clip, meta: ExportMediaMeta): XmlChild[] => {
    const out: XmlChild[] = [];
    if (clip.role === "video") {
      const t = normalizeTransform(clip.transform ?? undefined);
      if (clip.transform && !isIdentityTransform(t)) {
        const info = meta.info;
        const mo = toXmemlMotion(t, { width: info.width, height: info.height, rotation: info.rotation ?? 0 }, s);
        if (mo.crop) {
          const c = mo.crop;
          out.push(
            motionEffect("Crop", "crop", [
              parameter("left", "left", "0", "100", motion(c.left)),
              parameter("right", "right", "0", "100", motion(c.right)),
              parameter("top", "top", "0", "100", motion(c.top)),
              parameter("bottom", "bottom", "0", "100", motion(c.bottom)),
            ]),
          );
        }
        out.push(
          motionEffect("Basic Motion", "basic", [
            parameter("Scale", "scale", "0", "1000", motion(mo.scalePercent)),
            parameter("Rotation", "rotation", "-8640", "8640", motion(mo.rotation)),
            el("parameter", {}, [
              text("name", "Center"),
              text("parameterid", "center"),
              el("value", {}, [text("horiz", motion(mo.centerH)), text("vert", motion(mo.centerV))]),
            ]),
          ]),
        );
      }
      if (clip.opacity < 1) {
        out.push(
          motionEffect("Opacity", "opacity", [parameter("opacity", "opacity", "0", "100", decimalText(clip.opacity * 100, 4))]),
        );
      }
    } else if (clip.gainDb !== 0) {
      const level = levelFromDb(Math.min(clip.gainDb, MAX_GAIN_DB));
      out.push(
        el("filter", {}, [
          el("effect", {}, [
            text("name", "Audio Levels"),
            text("effectid", "audiolevels"),
            text("effectcategory", "audiolevels"),
            text("effecttype", "audiolevels"),
            text("mediatype", "audio"),
            parameter("Level", "level", "0", "3.98109", decimalText(level, 6)),
          ]),
        ]),
      );
    }
    return out;
  };

  const groups = new Map<string, ItemPlan[]>();
  for (const p of items) {
    const g = p.clip.linkedGroupId;
    if (!g) continue;
    if (!groups.has(g)) groups.set(g, []);
    groups.get(g)!.push(p);
  }
  const linksOf = (clip: Clip): XmlChild[] => {
    const members = clip.linkedGroupId ? (groups.get(clip.linkedGroupId) ?? []) : [];
    if (members.length < 2) return [];
    return members.map((p) =>
      el("link", {}, [
        text("linkclipref", p.id),
        text("mediatype", p.clip.role),
        text("trackindex", p.trackIndex),
        text("clipindex", p.clipIndex),
        p.clip.role === "audio" ? text("groupindex", "1") : null,
      ]),
    );
  };

  const clipItemEl = (p: ItemPlan): XmlBuilderNode => {
    const { clip } = p;
    const meta = metas.get(clip.mediaId)!;
    const rate = meta.info.frameRate;
    const head = headUnder.get(clip.id);
    const tail = tailUnder.get(clip.id);
    const start = head !== undefined ? "-1" : int(clip.recStart);
    const end = tail !== undefined ? "-1" : int(clipEnd(clip));
    const srcIn = clip.srcIn - (head ?? 0);
    const srcOut = p.out + (tail ?? 0);
    return el("clipitem", { id: p.id }, [
      d.masterClipId ? text("masterclipid", `masterclip-${p.mediaNo}`) : null,
      text("name", clip.label ?? ""),
      text("enabled", "TRUE"),
      text("duration", mediaFrameCount(poolMediaOf(clip.mediaId, meta))),
      rateEl(rate),
      text("start", start),
      text("end", end),
      text("in", srcIn),
      text("out", srcOut),
      d.pproTicks ? text("pproTicksIn", premiereTicks(srcIn, rate).toString()) : null,
      d.pproTicks ? text("pproTicksOut", premiereTicks(srcOut, rate).toString()) : null,
      fileEl(clip.mediaId, p.mediaNo),
      el("sourcetrack", {}, [text("mediatype", clip.role), text("trackindex", "1")]),
      ...linksOf(clip),
      ...filtersOf(clip, meta),
      d.loggingInfo
        ? el("logginginfo", {}, [
            text("description", clip.label ?? ""),
            text("scene", ""),
            text("shottake", ""),
            text("lognote", meta.reel ?? ""),
            text("good", "FALSE"),
          ])
        : null,
      d.labels ? el("labels", {}, [text("label2", clip.color ? "Rose" : "")]) : null,
    ]);
  };

  const transitionEl = (t: TransitionRecord, mediatype: "video" | "audio"): XmlBuilderNode => {
    const z = transitionZone(t);
    const name = t.kind === "audio-crossfade" ? "Cross Fade (+3dB)" : "Cross Dissolve";
    return el("transitionitem", {}, [
      rateEl(seqRate),
      text("start", z.start),
      text("end", z.start + t.durFrames),
      text("alignment", t.alignment),
      el("effect", {}, [
        text("name", name),
        text("effectid", name),
        text("effectcategory", "Dissolve"),
        text("effecttype", "transition"),
        text("mediatype", mediatype),
        text("wipecode", "0"),
        text("wipeaccuracy", "100"),
        text("startratio", "0"),
        text("endratio", "1"),
        text("reverse", "FALSE"),
      ]),
    ]);
  };

  const trackEl = (track: Track): XmlBuilderNode => {
    const entries: Array<{ at: number; rank: number; node: () => XmlChild }> = [];
    for (const clip of doc.clipsOf(track.id)) {
      const p = itemByClip.get(clip.id)!;
      entries.push({ at: clip.recStart, rank: 1, node: () => serializeXmlFragment(clipItemEl(p), 5) });
    }
    for (const t of doc.transitions) {
      if (t.trackId !== track.id) continue;
      // A transition comes before the clip that starts with it, as readers expect.
      entries.push({ at: transitionZone(t).start, rank: 0, node: () => transitionEl(t, track.kind) });
    }
    entries.sort((a, b) => a.at - b.at || a.rank - b.rank);
    return el("track", {}, [
      ...entries.map((e) => e.node()),
      text("enabled", flag(!track.muted)),
      text("locked", flag(track.locked)),
      track.kind === "audio" && d.outputChannelIndex ? text("outputchannelindex", (track.index % 2) + 1) : null,
    ]);
  };

  const markerEl = (m: { frame: number; label: string; color: string }): XmlBuilderNode => {
    const rgb = d.markerColor ? parseHexColor(m.color) : null;
    return el("marker", {}, [
      text("name", m.label ?? ""),
      text("comment", ""),
      text("in", m.frame),
      text("out", "-1"),
      rgb
        ? el("color", {}, [text("alpha", "0"), text("red", rgb[0] * 257), text("green", rgb[1] * 257), text("blue", rgb[2] * 257)])
        : null,
    ]);
  };

  // Clip items are built lazily, in output order, so the first one of a media defines its file.
  const sequence = el("sequence", { id: "sequence-1" }, [
    d.sequenceUuid ? text("uuid", input.idFactory ? input.idFactory() : NIL_UUID) : null,
    text("name", input.name),
    text("duration", doc.durationFrames()),
    rateEl(seqRate),
    timecodeEl(s.startTcFrames, seqRate, s.dropFrame, null),
    text("in", "-1"),
    text("out", "-1"),
    el("media", {}, [
      el("video", {}, [
        el("format", {}, [el("samplecharacteristics", {}, [rateEl(seqRate), text("width", s.width), text("height", s.height)])]),
        ...doc.tracksOf("video").map(trackEl),
      ]),
      el("audio", {}, [
        el("format", {}, [el("samplecharacteristics", {}, [text("depth", "16"), text("samplerate", s.audioSampleRate)])]),
        ...doc.tracksOf("audio").map(trackEl),
      ]),
    ]),
    ...doc.markers.map(markerEl),
  ]);
  return { text: serializeXml(el("xmeml", { version: "4" }, [sequence]), { doctype: "<!DOCTYPE xmeml>" }), warnings: w.list };
}
