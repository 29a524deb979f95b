// What the FCP7 XML writer works from before it writes a line: the media and
// clip items numbered in one walk over the tracks, the losses to warn of, and
// the "-1" clip edges at transitions.
import {
  hasKeyframes,
  isStandardRate,
  normalizeTransform,
  sourceEndExclusive,
  transitionZone,
  type Clip,
  type PoolMedia,
  type Rational,
  type SequenceDoc,
  type Track,
} from "../../model";
import { cutLookup, poolMediaOf, sameRate, sequenceToMediaFrames, warnDeliverables, warnFadeShapes } from "../common";
import { checkedFrameRate, xmemlRate } from "../time";
import type { ExportMediaMeta, WriterInput } from "../types";
import type { ExportWarnings } from "../warnings";
import { stripXmlControlChars } from "../xml";

export const MAX_GAIN_DB = 12;

// A class, not a literal: V8 built the literal several times slower, and there is one per clip.
export class ItemPlan {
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

/**
 * The media a sequence uses, numbered in the order first met, and its clip
 * items (video tracks, then audio) with their ids, numbers and source outs.
 */
export class XmemlPlan {
  readonly mediaOrder: string[] = [];
  readonly items: ItemPlan[] = [];
  /** Media that could not be frame-mapped: their source outs are approximations. */
  readonly unmappable = new Set<string>();
  private readonly metas = new Map<string, ExportMediaMeta>();
  private readonly pools = new Map<string, PoolMedia>();
  private readonly mediaNumber = new Map<string, number>();
  /** Each track's plans in its clips' order. */
  private readonly plansOf = new Map<string, ItemPlan[]>();

  constructor(input: WriterInput) {
    const { doc } = input;
    const s = doc.settings;
    for (const kind of ["video", "audio"] as const) {
      doc.tracksOf(kind).forEach((track, ti) => {
        const plans: ItemPlan[] = [];
        this.plansOf.set(track.id, plans);
        doc.clipsOf(track.id).forEach((clip, ci) => {
          if (!this.metas.has(clip.mediaId)) {
            const meta = input.media(clip.mediaId);
            checkedFrameRate(meta.info.frameRate);
            this.metas.set(clip.mediaId, meta);
            this.pools.set(clip.mediaId, poolMediaOf(clip.mediaId, meta));
            this.mediaOrder.push(clip.mediaId);
            this.mediaNumber.set(clip.mediaId, this.mediaOrder.length);
          }
          let out: number;
          try {
            // A retimed clip is written at 100 % speed, as its warning says.
            out = sourceEndExclusive(clip.speed ? { ...clip, speed: null } : clip, this.pools.get(clip.mediaId)!, s);
          } catch {
            this.unmappable.add(clip.mediaId);
            out = clip.srcIn + clip.recDur;
          }
          const plan = new ItemPlan(
            clip,
            track,
            `clipitem-${this.items.length + 1}`,
            this.mediaNumber.get(clip.mediaId)!,
            ti + 1,
            ci + 1,
            out,
          );
          this.items.push(plan);
          plans.push(plan);
        });
      });
    }
  }

  meta(mediaId: string): ExportMediaMeta {
    return this.metas.get(mediaId)!;
  }

  pool(mediaId: string): PoolMedia {
    return this.pools.get(mediaId)!;
  }

  plansOfTrack(trackId: string): readonly ItemPlan[] {
    return this.plansOf.get(trackId)!;
  }
}

/** Sequence, track, media, then clip warnings. */
export function warnXmemlLosses(doc: SequenceDoc, plan: XmemlPlan, seqRate: Rational, w: ExportWarnings): void {
  const s = doc.settings;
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
  for (const id of plan.mediaOrder) {
    const m = plan.meta(id);
    const rate = m.info.frameRate;
    if (!m.path) w.add("MEDIA_UNRESOLVED", `media "${m.name}" has no path — the host will import it offline`, id);
    if (m.info.isVfr) {
      w.add(
        "UNSUPPORTED_FEATURE",
        `media "${m.name}" is variable frame rate; xmeml has no VFR concept — it was written at its nominal rate`,
        id,
      );
    }
    if (!isStandardRate(rate)) w.add("EXOTIC_RATE", `media "${m.name}" has a non-standard rate ${rate.num}/${rate.den}`, id);
    if (!sameRate(rate, seqRate)) {
      w.add("MIXED_RATES", `media "${m.name}" runs at a different rate than the sequence; hosts conform cross-rate clips differently`, id);
    }
    if (stripXmlControlChars(m.name) !== m.name) {
      w.add(
        "NAME_SANITIZED",
        `media name "${stripXmlControlChars(m.name)}" contained control characters that XML forbids — they were removed`,
        id,
      );
    }
    if (plan.unmappable.has(id)) {
      w.add(
        "UNSUPPORTED_FEATURE",
        `media "${m.name}" could not be frame-mapped (VFR without a PTS table) — source out was approximated`,
        `unmappable ${id}`,
      );
    }
  }
  for (const { clip } of plan.items) warnClip(clip, w);
  // Equal power is the +3dB cross fade, linear the 0dB one; the exponential fade is nearer the 0dB one.
  warnFadeShapes(
    doc.transitions,
    ["equal-power", "linear"],
    w,
    (n, shape) => `${n} ${shape} audio crossfade(s) were written as "Cross Fade (0dB)"; xmeml has only the 0dB and +3dB cross fades`,
  );
}

function warnClip(clip: Clip, w: ExportWarnings): void {
  const label = clip.label ?? "";
  if (stripXmlControlChars(label) !== label) {
    w.add(
      "NAME_SANITIZED",
      `clip name "${stripXmlControlChars(label)}" contained control characters that XML forbids — they were removed`,
      clip.id,
    );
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
    w.add(
      "GAIN_DROPPED",
      `clip "${label}" is +${clip.gainDb}dB; xmeml's audiolevels filter tops out at +12dB — the gain was clamped`,
      clip.id,
    );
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

/** Per clip id: the media frames its "-1" start reaches back under the transition before it, or the sequence frames its "-1" end reaches on. */
export interface EdgesUnderTransitions {
  head: Map<string, number>;
  tail: Map<string, number>;
}

/**
 * The "-1" clip edges of the fcp dialect, in the layout other editors
 * write: a "-1" start is the start of the transition before the clip and a
 * "-1" end the end of the one after it, and in/out cover the media under
 * the transition (the incoming clip's in moves back to the transition's
 * start, the outgoing clip's out on to its end). Written only where the
 * media has that head, and where the clip plays its source one to one.
 * The head is counted in the incoming clip's media frames, as its in is.
 */
export function edgesUnderTransitions(doc: SequenceDoc, plan: XmemlPlan, seqRate: Rational): EdgesUnderTransitions {
  const head = new Map<string, number>();
  const tail = new Map<string, number>();
  const itemByClip = new Map(plan.items.map((p) => [p.clip.id, p]));
  const around = cutLookup(doc);
  for (const t of doc.transitions) {
    const z = transitionZone(t);
    const { incoming, outgoing } = around(t.trackId, t.editFrame);
    const pre = t.editFrame - z.start;
    if (incoming && (outgoing || pre > 0)) {
      const frames = sequenceToMediaFrames(pre, plan.meta(incoming.mediaId).info.frameRate, seqRate);
      if (incoming.srcIn >= frames) head.set(incoming.id, frames);
    }
    const p = outgoing ? itemByClip.get(outgoing.id) : undefined;
    if (outgoing && incoming && p && p.out - outgoing.srcIn === outgoing.recDur) tail.set(outgoing.id, z.end - t.editFrame);
  }
  return { head, tail };
}
