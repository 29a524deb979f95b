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
import { cutLookup, decimalText, flatText, parseHexColor, poolMediaOf, sameRate, sequenceToMediaFrames, warnDeliverables } from "./common";
import { fileUrlLocalhost } from "./names";
import { toXmemlMotion } from "./placement";
import { checkedFrameRate, PREMIERE_TICKS_PER_SECOND, premiereTicks, timecodeAt, xmemlRate } from "./time";
import type { ExportMediaMeta, ExportTarget, WriterInput, WriterResult } from "./types";
import { ExportWarnings } from "./warnings";
import {
  fillTemplate,
  stripXmlControlChars,
  xmlAttr,
  xmlElement as el,
  XML_HOLE,
  xmlProlog,
  XmlOut,
  xmlText,
  type XmlBuilderNode,
} from "./xml";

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

function rateOut(o: XmlOut, rate: Rational): void {
  o.repeat(`rate ${rate.num}/${rate.den}`, (b) => {
    const r = xmemlRate(rate);
    b.start("rate").leaf("timebase", int(r.timebase)).leaf("ntsc", flag(r.ntsc)).close();
  });
}

function timecodeOut(o: XmlOut, frames: number, rate: Rational, dropFrame: boolean, reel: string | null): void {
  const df = dropFrame && [30, 60].includes(xmemlRate(rate).timebase);
  o.start("timecode");
  rateOut(o, rate);
  o.leaf("string", timecodeAt(frames, rate, df)).leaf("frame", int(frames)).leaf("displayformat", df ? "DF" : "NDF");
  if (reel) o.start("reel").leaf("name", reel).close();
  o.close();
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

const ZEROS = ["", "0", "00", "000", "0000", "00000", "000000", "0000000"];
/** A positive safe integer as text, in two parts small enough to skip the general double-to-text path. */
function bigIntegerText(t: number): string {
  const hi = Math.trunc(t / 1e8);
  const lo = String(t - hi * 1e8);
  return String(hi) + ZEROS[8 - lo.length] + lo;
}

/** Premiere ticks as text; exact in doubles when a frame is a whole number of ticks. */
function ticksText(frames: number, rate: Rational): string {
  const scaled = rate.den * PREMIERE_TICKS_PER_SECOND;
  if (Number.isSafeInteger(scaled) && Number.isInteger(rate.num) && scaled % rate.num === 0) {
    const t = Math.trunc(frames) * (scaled / rate.num);
    if (Number.isSafeInteger(t)) return t >= 1e9 ? bigIntegerText(t) : String(t);
  }
  return premiereTicks(frames, rate).toString();
}

// A class, not a literal: V8 built the literal several times slower, and there is one per clip.
class ItemPlan {
  constructor(
    readonly clip: Clip,
    readonly track: Track,
    readonly id: string,
    readonly mediaNo: number,
    readonly trackIndex: number,
    readonly clipIndex: number,
    readonly out: number,
  ) {}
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
  const poolOf = new Map<string, ReturnType<typeof poolMediaOf>>();
  const items: ItemPlan[] = [];
  // Each track's plans in its clips' order.
  const plansOf = new Map<string, ItemPlan[]>();
  const unmappable = new Set<string>();
  for (const kind of ["video", "audio"] as const) {
    doc.tracksOf(kind).forEach((track, ti) => {
      const plans: ItemPlan[] = [];
      plansOf.set(track.id, plans);
      doc.clipsOf(track.id).forEach((clip, ci) => {
        if (!metas.has(clip.mediaId)) {
          const meta = input.media(clip.mediaId);
          checkedFrameRate(meta.info.frameRate);
          metas.set(clip.mediaId, meta);
          poolOf.set(clip.mediaId, poolMediaOf(clip.mediaId, meta));
          mediaOrder.push(clip.mediaId);
          mediaNumber.set(clip.mediaId, mediaOrder.length);
        }
        let out: number;
        try {
          // A retimed clip is written at 100 % speed, as its warning says.
          out = sourceEndExclusive(clip.speed ? { ...clip, speed: null } : clip, poolOf.get(clip.mediaId)!, s);
        } catch {
          unmappable.add(clip.mediaId);
          out = clip.srcIn + clip.recDur;
        }
        const plan = new ItemPlan(clip, track, `clipitem-${items.length + 1}`, mediaNumber.get(clip.mediaId)!, ti + 1, ci + 1, out);
        items.push(plan);
        plans.push(plan);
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
  // The head is counted in the incoming clip's media frames, as its in is.
  const headUnder = new Map<string, number>();
  const tailUnder = new Map<string, number>();
  if (d.minusOneAtTransitions) {
    const itemByClip = new Map(items.map((p) => [p.clip.id, p]));
    const around = cutLookup(doc);
    for (const t of doc.transitions) {
      const z = transitionZone(t);
      const { incoming, outgoing } = around(t.trackId, t.editFrame);
      const pre = t.editFrame - z.start;
      if (incoming && (outgoing || pre > 0)) {
        const head = sequenceToMediaFrames(pre, metas.get(incoming.mediaId)!.info.frameRate, seqRate);
        if (incoming.srcIn >= head) headUnder.set(incoming.id, head);
      }
      const p = outgoing ? itemByClip.get(outgoing.id) : undefined;
      if (outgoing && incoming && p && p.out - outgoing.srcIn === outgoing.recDur) tailUnder.set(outgoing.id, z.end - t.editFrame);
    }
  }
  const o = new XmlOut(0, new Map(), "pieces");
  const fileWritten = new Set<string>();

  // A media's later clip items only refer to its file: that line is made once.
  const fileRefs = new Map<string, string>();
  const fileRef = (mediaId: string, no: number): string => {
    let ref = fileRefs.get(mediaId);
    if (ref === undefined) {
      ref = flatText(fillTemplate(o.template("file ref", (b) => b.empty("file", XML_HOLE)), [xmlAttr("id", `file-${no}`)]));
      fileRefs.set(mediaId, ref);
    }
    return ref;
  };
  const fileOut = (mediaId: string, no: number): void => {
    const id = `file-${no}`;
    if (fileWritten.has(mediaId)) {
      o.raw(fileRef(mediaId, no));
      return;
    }
    fileWritten.add(mediaId);
    const m = metas.get(mediaId)!;
    const info = m.info;
    const rate = info.frameRate;
    o.start("file", [["id", id]]).leaf("name", m.name);
    if (m.path) o.leaf("pathurl", fileUrlLocalhost(m.path));
    rateOut(o, rate);
    o.leaf("duration", int(mediaFrameCount(poolOf.get(mediaId)!)));
    timecodeOut(o, m.sourceTcFrames, rate, false, m.reel || null);
    if (!info.hasVideo && !info.hasAudio) o.empty("media");
    else {
      o.start("media");
      if (info.hasVideo) {
        o.start("video").start("samplecharacteristics");
        rateOut(o, rate);
        o.leaf("width", int(info.width)).leaf("height", int(info.height)).close().close();
      }
      if (info.hasAudio) {
        o.start("audio").start("samplecharacteristics").leaf("depth", "16").leaf("samplerate", int(s.audioSampleRate)).close();
        o.leaf("channelcount", "2").close();
      }
      o.close();
    }
    o.close();
  };

  const levelLines = new Map<number, { depth: number; lines: string }>();
  const filtersOut = (clip: Clip, meta: ExportMediaMeta): void => {
    if (clip.role === "video") {
      if (clip.transform) {
        const t = normalizeTransform(clip.transform);
        if (!isIdentityTransform(t)) {
          const info = meta.info;
          const mo = toXmemlMotion(t, { width: info.width, height: info.height, rotation: info.rotation ?? 0 }, s);
          if (mo.crop) {
            const c = mo.crop;
            o.node(
              motionEffect("Crop", "crop", [
                parameter("left", "left", "0", "100", motion(c.left)),
                parameter("right", "right", "0", "100", motion(c.right)),
                parameter("top", "top", "0", "100", motion(c.top)),
                parameter("bottom", "bottom", "0", "100", motion(c.bottom)),
              ]),
            );
          }
          o.node(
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
      }
      if (clip.opacity < 1) {
        o.node(motionEffect("Opacity", "opacity", [parameter("opacity", "opacity", "0", "100", decimalText(clip.opacity * 100, 4))]));
      }
    } else if (clip.gainDb !== 0) {
      // Gains repeat through a sequence: each one's filter lines are made once.
      const made = levelLines.get(clip.gainDb);
      if (made !== undefined && made.depth === o.depth) {
        o.raw(made.lines);
        return;
      }
      const level = decimalText(levelFromDb(Math.min(clip.gainDb, MAX_GAIN_DB)), 6);
      const lines = o.block(`levels ${level}`, (b) =>
        b.node(
          el("filter", {}, [
            el("effect", {}, [
              text("name", "Audio Levels"),
              text("effectid", "audiolevels"),
              text("effectcategory", "audiolevels"),
              text("effecttype", "audiolevels"),
              text("mediatype", "audio"),
              parameter("Level", "level", "0", "3.98109", level),
            ]),
          ]),
        ),
      );
      levelLines.set(clip.gainDb, { depth: o.depth, lines });
      o.raw(lines);
    }
  };

  // Every member of a link group writes the same links: they are made once per group.
  interface LinkGroup {
    members: ItemPlan[];
    lines?: string;
  }
  const groups = new Map<string, LinkGroup>();
  for (const p of items) {
    const g = p.clip.linkedGroupId;
    if (!g) continue;
    let group = groups.get(g);
    if (group === undefined) groups.set(g, (group = { members: [] }));
    group.members.push(p);
  }
  const linksOut = (clip: Clip): void => {
    const group = clip.linkedGroupId ? groups.get(clip.linkedGroupId) : undefined;
    if (group === undefined || group.members.length < 2) return;
    if (group.lines === undefined) {
      let lines = "";
      for (const p of group.members) {
        const audio = p.clip.role === "audio";
        const t = o.template(audio ? "link audio" : "link", (b) => {
          b.start("link").leaf("linkclipref", XML_HOLE).leaf("mediatype", XML_HOLE).leaf("trackindex", XML_HOLE).leaf("clipindex", XML_HOLE);
          if (audio) b.leaf("groupindex", "1");
          b.close();
        });
        lines += fillTemplate(t, [xmlText(p.id), xmlText(p.clip.role), int(p.trackIndex), int(p.clipIndex)]);
      }
      group.lines = flatText(lines);
    }
    o.raw(group.lines);
  };

  // Clip items all sit at one depth: the lines they share are made once.
  const sourceTracks = new Map<string, string>();
  // What every clip item of a media repeats (its master clip id, head lines
  // and reel), joined once with the templates' fixed text around them, so a
  // clip item costs a piece per value of its own and few more.
  interface MediaHead {
    headParts: string[];
    afterId: string;
    afterName: string;
    /** The file reference and source track after the head, per role, once the file is written. */
    refs: Map<string, string>;
    tailParts?: string[];
    /** The tail after the clip's name, with the end line, without and with a colour label. */
    tailEnds?: [string, string];
  }
  const mediaHeads = new Map<string, MediaHead>();
  const headOf = (p: ItemPlan, headParts: string[]): MediaHead => {
    const { clip } = p;
    const h = mediaHeads.get(clip.mediaId);
    if (h !== undefined && h.headParts === headParts) return h;
    const meta = metas.get(clip.mediaId)!;
    const lines = o.block(`clip head ${clip.mediaId}`, (b) => {
      b.leaf("enabled", "TRUE").leaf("duration", int(mediaFrameCount(poolOf.get(clip.mediaId)!)));
      rateOut(b, meta.info.frameRate);
    });
    const m = d.masterClipId ? 1 : 0;
    const made: MediaHead = {
      headParts,
      afterId: m ? flatText(headParts[1] + xmlText(`masterclip-${p.mediaNo}`) + headParts[2]) : headParts[1],
      afterName: flatText(headParts[2 + m] + lines + headParts[3 + m]),
      refs: new Map(),
    };
    mediaHeads.set(clip.mediaId, made);
    return made;
  };
  const clipItemOut = (p: ItemPlan): void => {
    const { clip } = p;
    const meta = metas.get(clip.mediaId)!;
    const rate = meta.info.frameRate;
    const headFrames = headUnder.get(clip.id);
    const tail = tailUnder.get(clip.id);
    const srcIn = clip.srcIn - (headFrames ?? 0);
    const srcOut = p.out + (tail ?? 0);
    // The lines before the file, from one template per depth.
    const hp = o.template("clipitem", (b) => {
      b.start("clipitem", [["id", XML_HOLE]]);
      if (d.masterClipId) b.leaf("masterclipid", XML_HOLE);
      b.leaf("name", XML_HOLE).raw(XML_HOLE);
      b.leaf("start", XML_HOLE).leaf("end", XML_HOLE).leaf("in", XML_HOLE).leaf("out", XML_HOLE);
      if (d.pproTicks) b.leaf("pproTicksIn", XML_HOLE).leaf("pproTicksOut", XML_HOLE);
    });
    o.enter("clipitem");
    const head = headOf(p, hp);
    const m = d.masterClipId ? 1 : 0;
    const name = xmlText(clip.label ?? "");
    let text =
      hp[0] +
      // Made above as "clipitem-<n>": nothing in it needs escaping.
      p.id +
      head.afterId +
      name +
      head.afterName +
      (headFrames !== undefined ? "-1" : int(clip.recStart)) +
      hp[4 + m] +
      (tail !== undefined ? "-1" : int(clipEnd(clip))) +
      hp[5 + m] +
      int(srcIn) +
      hp[6 + m] +
      int(srcOut) +
      hp[7 + m];
    if (d.pproTicks) text += ticksText(srcIn, rate) + hp[8 + m] + ticksText(srcOut, rate) + hp[9 + m];
    let sourceTrack = sourceTracks.get(clip.role);
    if (sourceTrack === undefined) {
      sourceTrack = o.block(`sourcetrack ${clip.role}`, (b) => b.start("sourcetrack").leaf("mediatype", clip.role).leaf("trackindex", "1").close());
      sourceTracks.set(clip.role, sourceTrack);
    }
    if (fileWritten.has(clip.mediaId)) {
      // Later clip items of a media: its file reference and the source track go with the head.
      let refs = head.refs.get(clip.role);
      if (refs === undefined) head.refs.set(clip.role, (refs = flatText(fileRef(clip.mediaId, p.mediaNo) + sourceTrack)));
      o.raw(text + refs);
    } else {
      o.raw(text);
      fileOut(clip.mediaId, p.mediaNo);
      o.raw(sourceTrack);
    }
    linksOut(clip);
    filtersOut(clip, meta);
    if (!d.loggingInfo && !d.labels) {
      o.close();
      return;
    }
    const tp = o.template("clipitem tail", (b) => {
      if (d.loggingInfo) {
        b.start("logginginfo").leaf("description", XML_HOLE).leaf("scene", "").leaf("shottake", "");
        b.leaf("lognote", XML_HOLE).leaf("good", "FALSE").close();
      }
      if (d.labels) b.start("labels").leaf("label2", XML_HOLE).close();
    });
    const end = o.leave();
    if (head.tailParts !== tp || head.tailEnds === undefined) {
      head.tailParts = tp;
      const label = (l: string) => (d.labels ? l + tp[d.loggingInfo ? 3 : 1] : "");
      const reel = d.loggingInfo ? tp[1] + xmlText(meta.reel ?? "") + tp[2] : "";
      head.tailEnds = [flatText(reel + label("") + end), flatText(reel + label("Rose") + end)];
    }
    // The description holds the clip's name; the rest, up to the end line, is the media's.
    o.raw((d.loggingInfo ? tp[0] + name : tp[0]) + head.tailEnds[clip.color ? 1 : 0]);
  };

  const transitionOut = (t: TransitionRecord, mediatype: "video" | "audio"): void => {
    const z = transitionZone(t);
    const name = t.kind === "audio-crossfade" ? "Cross Fade (+3dB)" : "Cross Dissolve";
    o.start("transitionitem");
    rateOut(o, seqRate);
    o.leaf("start", int(z.start)).leaf("end", int(z.start + t.durFrames)).leaf("alignment", t.alignment);
    o.repeat(`transition effect ${name} ${mediatype}`, (b) => {
      b.start("effect").leaf("name", name).leaf("effectid", name).leaf("effectcategory", "Dissolve").leaf("effecttype", "transition");
      b.leaf("mediatype", mediatype).leaf("wipecode", "0").leaf("wipeaccuracy", "100").leaf("startratio", "0").leaf("endratio", "1");
      b.leaf("reverse", "FALSE").close();
    });
    o.close();
  };

  const transitionsOf = new Map<string, TransitionRecord[]>();
  for (const t of doc.transitions) {
    if (!transitionsOf.has(t.trackId)) transitionsOf.set(t.trackId, []);
    transitionsOf.get(t.trackId)!.push(t);
  }
  const trackOut = (track: Track): void => {
    const plans = plansOf.get(track.id)!;
    // A transition comes before the clip that starts with it, as readers expect.
    const starts = (transitionsOf.get(track.id) ?? []).map((t) => ({ at: transitionZone(t).start, t }));
    starts.sort((a, b) => a.at - b.at);
    o.start("track");
    // Clips come in record order (clipsOf sorts them): each transition goes in before the clips at or after its start.
    let k = 0;
    for (const p of plans) {
      while (k < starts.length && starts[k].at <= p.clip.recStart) transitionOut(starts[k++].t, track.kind);
      clipItemOut(p);
    }
    while (k < starts.length) transitionOut(starts[k++].t, track.kind);
    o.leaf("enabled", flag(!track.muted)).leaf("locked", flag(track.locked));
    if (track.kind === "audio" && d.outputChannelIndex) o.leaf("outputchannelindex", int((track.index % 2) + 1));
    o.close();
  };

  const markerOut = (m: { frame: number; label: string; color: string }): void => {
    const rgb = d.markerColor ? parseHexColor(m.color) : null;
    o.start("marker").leaf("name", m.label ?? "").leaf("comment", "").leaf("in", int(m.frame)).leaf("out", "-1");
    if (rgb) {
      o.start("color").leaf("alpha", "0").leaf("red", int(rgb[0] * 257)).leaf("green", int(rgb[1] * 257)).leaf("blue", int(rgb[2] * 257));
      o.close();
    }
    o.close();
  };

  // Written in output order, so the first clip item of a media defines its file.
  o.raw(xmlProlog("<!DOCTYPE xmeml>"));
  o.start("xmeml", [["version", "4"]]).start("sequence", [["id", "sequence-1"]]);
  if (d.sequenceUuid) o.leaf("uuid", input.idFactory ? input.idFactory() : NIL_UUID);
  o.leaf("name", input.name).leaf("duration", int(doc.durationFrames()));
  rateOut(o, seqRate);
  timecodeOut(o, s.startTcFrames, seqRate, s.dropFrame, null);
  o.leaf("in", "-1").leaf("out", "-1");
  o.start("media").start("video").start("format").start("samplecharacteristics");
  rateOut(o, seqRate);
  o.leaf("width", int(s.width)).leaf("height", int(s.height)).close().close();
  doc.tracksOf("video").forEach(trackOut);
  o.close().start("audio").start("format").start("samplecharacteristics");
  o.leaf("depth", "16").leaf("samplerate", int(s.audioSampleRate)).close().close();
  doc.tracksOf("audio").forEach(trackOut);
  o.close().close();
  doc.markers.forEach(markerOut);
  o.close().close();
  return { text: o.done(), warnings: w.list };
}
