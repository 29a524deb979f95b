// Keyframe operations on one channel of one clip.
//
//   opacity:  ◆0 ─────── ◆30         set_keyframe 15  ->  ◆0 ── ◆15 ── ◆30
//   level:    ◆0 ─────── ◆30         write_automation 10..20
//                                    ->  ◆0 ─ ◆9 ~ride~ ◆21 ─ ◆30
//
// Cases: the clip must exist on an unlocked track and the channel fit its
// role; values are clamped to the channel's range and handles normalised;
// a channel stays sorted with unique offsets and ids, and an emptied channel
// disappears (no channel at all is null). Keyframes are frozen records of
// the history: a changed channel is a new list of new keyframes.
import { z } from "zod";
import {
  clampChannelValue,
  keyframeChannelSpecs,
  keyframeValueAt,
  normalizeBezier,
  thinAutomation,
  type BezierHandles,
  type Clip,
  type Interp,
  type Keyframe,
  type KeyframeChannel,
  type KeyframeChannels,
  type SequenceDoc,
} from "../model";
import { writableClip } from "./attributes";
import { ownClip } from "./docShare";
import { editFail, editOk, type EditFailure } from "./editResult";
import { isFailure } from "./kernel/tracks";
import { bezierSchema, channelSchema, deltaSchema, idSchema, interpolationSchema, numberSchema } from "./schemas";
import { defineOp } from "./editOpSpec";

/** The clip when it may be keyframed on the channel, else the refusal. */
function keyframeTarget(doc: SequenceDoc, clipId: string, channel: KeyframeChannel): Clip | EditFailure {
  const clip = writableClip(doc, clipId);
  if (isFailure(clip)) return clip;
  const spec = keyframeChannelSpecs[channel];
  if (spec.role !== clip.role) {
    return editFail("TRACK_KIND_MISMATCH", `${spec.label} is a ${spec.role} channel; clip ${clipId} is ${clip.role}`);
  }
  return clip;
}

function channelOf(clip: Clip, channel: KeyframeChannel): readonly Keyframe[] {
  return clip.keyframes?.[channel] ?? [];
}

function keyframeOn(clip: Clip, channel: KeyframeChannel, keyframeId: string): Keyframe | EditFailure {
  const k = channelOf(clip, channel).find((x) => x.id === keyframeId);
  return k ?? editFail("NOT_FOUND", `keyframe ${keyframeId} is not on ${channel}`);
}

const copyKey = (k: Keyframe): Keyframe => ({
  id: k.id,
  offset: k.offset,
  value: k.value,
  interp: k.interp,
  bezier: k.bezier ? { ...k.bezier } : null,
});

/** Stores the channel (sorted by offset) on the clip's own record; an empty list removes it. */
function putChannel(doc: SequenceDoc, clip: Clip, channel: KeyframeChannel, keys: Keyframe[]): Clip {
  const own = ownClip(doc, clip);
  const channels: KeyframeChannels = { ...own.keyframes };
  if (keys.length > 0) channels[channel] = keys.sort((a, b) => a.offset - b.offset);
  else delete channels[channel];
  own.keyframes = Object.keys(channels).length > 0 ? channels : null;
  return own;
}

function handlesFor(interp: Interp, given: BezierHandles | null | undefined, own: BezierHandles | null | undefined) {
  if (interp !== "bezier") return null;
  return normalizeBezier(given ?? own);
}

const finiteValueFail = () => editFail("BAD_ARGS", "value must be a finite number");

export const setKeyframeOp = defineOp({
  name: "set_keyframe",
  description:
    'Add a keyframe to `channel` of clip `clipId` at `offset` frames from the clip\'s start (may be negative or past its end) holding `value`, CLAMPED to the channel\'s range. A keyframe already at that offset is RESTATED (same id). `interp` (default: the existing keyframe\'s, else "linear") governs the segment to the next keyframe; `bezier` handles apply to "bezier". Video clips take the twelve picture channels, audio clips gainDb.',
  inputSchema: z.object({
    clipId: idSchema,
    channel: channelSchema,
    offset: deltaSchema,
    value: numberSchema,
    interp: interpolationSchema.optional(),
    bezier: bezierSchema.nullable().optional(),
  }),
  apply(doc, _pool, args) {
    const clip = keyframeTarget(doc, args.clipId, args.channel);
    if (isFailure(clip)) return clip;
    if (!Number.isFinite(args.value)) return finiteValueFail();
    const keys = channelOf(clip, args.channel);
    const existing = keys.find((k) => k.offset === args.offset);
    const interp = args.interp ?? existing?.interp ?? "linear";
    const key: Keyframe = {
      id: existing?.id ?? doc.newId(),
      offset: args.offset,
      value: clampChannelValue(args.channel, args.value),
      interp,
      bezier: handlesFor(interp, args.bezier, existing?.bezier),
    };
    const next = keys.filter((k) => k.offset !== args.offset).map(copyKey);
    next.push(key);
    return editOk([putChannel(doc, clip, args.channel, next).id]);
  },
});

export const writeAutomationOp = defineOp({
  name: "write_automation",
  description:
    "Commit a recorded control ride: REPLACE the curve of `channel` on clip `clipId` between the first and last of `points` ({offset in frames from the clip's start, value}) with the points thinned to within `tolerance` (default a thousandth of the channel's range). Keyframes outside the ride are kept, and guard keyframes one frame before and after it hold the old curve there. Values are CLAMPED.",
  inputSchema: z.object({
    clipId: idSchema,
    channel: channelSchema,
    points: z.array(z.object({ offset: deltaSchema, value: numberSchema })).min(1),
    tolerance: z.number().positive().optional(),
  }),
  apply(doc, _pool, args) {
    const { channel } = args;
    const clip = keyframeTarget(doc, args.clipId, channel);
    if (isFailure(clip)) return clip;
    if (args.points.some((p) => !Number.isFinite(p.value))) {
      return editFail("BAD_ARGS", "every automation point needs a finite value");
    }
    // Sorted by offset; of points sharing an offset the last recorded wins.
    const sorted = args.points.map((p, i) => ({ offset: p.offset, value: p.value, i })).sort((a, b) => a.offset - b.offset || a.i - b.i);
    const points: { offset: number; value: number }[] = [];
    for (const p of sorted) {
      const last = points[points.length - 1];
      if (last && last.offset === p.offset) last.value = p.value;
      else points.push({ offset: p.offset, value: p.value });
    }
    const first = points[0].offset;
    const last = points[points.length - 1].offset;
    const old = channelOf(clip, channel);
    const spec = keyframeChannelSpecs[channel];
    const tolerance = args.tolerance ?? (spec.max - spec.min) / 1000;

    const next: Keyframe[] = [];
    for (const k of old) if (k.offset < first || k.offset > last) next.push(copyKey(k));
    if (old.length > 0) {
      for (const g of [first - 1, last + 1]) {
        const inside = g >= old[0].offset && g <= old[old.length - 1].offset;
        if (inside && !old.some((k) => k.offset === g)) {
          const value = keyframeValueAt(old, g, spec.neutral);
          next.push({ id: doc.newId(), offset: g, value, interp: "linear", bezier: null });
        }
      }
    }
    for (const p of thinAutomation(points, tolerance)) {
      next.push({
        id: old.find((k) => k.offset === p.offset)?.id ?? doc.newId(),
        offset: p.offset,
        value: clampChannelValue(channel, p.value),
        interp: "linear",
        bezier: null,
      });
    }
    return editOk([putChannel(doc, clip, channel, next).id]);
  },
});

export const removeKeyframeOp = defineOp({
  name: "remove_keyframe",
  description:
    "Delete keyframe `keyframeId` from `channel` of clip `clipId`. Removing a channel's last keyframe removes its animation: the clip shows its static value again.",
  inputSchema: z.object({ clipId: idSchema, channel: channelSchema, keyframeId: idSchema }),
  apply(doc, _pool, args) {
    const clip = keyframeTarget(doc, args.clipId, args.channel);
    if (isFailure(clip)) return clip;
    const key = keyframeOn(clip, args.channel, args.keyframeId);
    if (isFailure(key)) return key;
    const next = channelOf(clip, args.channel)
      .filter((k) => k !== key)
      .map(copyKey);
    return editOk([putChannel(doc, clip, args.channel, next).id]);
  },
});

export const moveKeyframeOp = defineOp({
  name: "move_keyframe",
  description:
    "Move keyframe `keyframeId` of `channel` on clip `clipId` to `offset` frames from the clip's start and/or to `value` (CLAMPED); either may be omitted. Landing on another keyframe's offset REPLACES that keyframe.",
  inputSchema: z.object({
    clipId: idSchema,
    channel: channelSchema,
    keyframeId: idSchema,
    offset: deltaSchema.optional(),
    value: numberSchema.optional(),
  }),
  apply(doc, _pool, args) {
    const clip = keyframeTarget(doc, args.clipId, args.channel);
    if (isFailure(clip)) return clip;
    const key = keyframeOn(clip, args.channel, args.keyframeId);
    if (isFailure(key)) return key;
    if (args.value !== undefined && !Number.isFinite(args.value)) return finiteValueFail();
    const moved = copyKey(key);
    if (args.offset !== undefined) moved.offset = args.offset;
    if (args.value !== undefined) moved.value = clampChannelValue(args.channel, args.value);
    const next = channelOf(clip, args.channel)
      .filter((k) => k !== key && k.offset !== moved.offset)
      .map(copyKey);
    next.push(moved);
    return editOk([putChannel(doc, clip, args.channel, next).id]);
  },
});

export const setKeyframeInterpolationOp = defineOp({
  name: "set_keyframe_interpolation",
  description:
    'Set how keyframe `keyframeId` of `channel` on clip `clipId` eases toward the next keyframe: `interp` "hold", "linear", "ease-in", "ease-out", "ease-in-out" or "bezier"; for "bezier" the `bezier` handles {x1, y1, x2, y2} (default: the keyframe\'s own), with x1 and x2 CLAMPED to 0..1.',
  inputSchema: z.object({
    clipId: idSchema,
    channel: channelSchema,
    keyframeId: idSchema,
    interp: interpolationSchema,
    bezier: bezierSchema.nullable().optional(),
  }),
  apply(doc, _pool, args) {
    const clip = keyframeTarget(doc, args.clipId, args.channel);
    if (isFailure(clip)) return clip;
    const key = keyframeOn(clip, args.channel, args.keyframeId);
    if (isFailure(key)) return key;
    const next = channelOf(clip, args.channel).map((k) =>
      k === key ? { ...copyKey(k), interp: args.interp, bezier: handlesFor(args.interp, args.bezier, k.bezier) } : copyKey(k),
    );
    return editOk([putChannel(doc, clip, args.channel, next).id]);
  },
});

export const clearKeyframesOp = defineOp({
  name: "clear_keyframes",
  description:
    "Drop the animation of `channel` on clip `clipId`, or of EVERY channel when `channel` is omitted; the clip renders its static values again. A clip without keyframes is left as it is.",
  inputSchema: z.object({ clipId: idSchema, channel: channelSchema.optional() }),
  apply(doc, _pool, args) {
    const clip = writableClip(doc, args.clipId);
    if (isFailure(clip)) return clip;
    if (!clip.keyframes) return editOk([]);
    if (args.channel === undefined) {
      const own = ownClip(doc, clip);
      own.keyframes = null;
      return editOk([own.id]);
    }
    return editOk([putChannel(doc, clip, args.channel, []).id]);
  },
});
