// Clip attributes: grade, opacity, transform and gain. They change how a
// clip looks or sounds, never where it sits.
//
//   | A |  set_clip_opacity 0.5  ->  | A (50%) |
//
// Cases: the clip must exist and sit on an unlocked track; grade, opacity
// and transform apply to video clips, gain to audio clips; out-of-range
// values are clamped; a grade or transform that ends up neutral is stored
// as null. Static values stay under any keyframes of the same channel.
import { z } from "zod";
import {
  GAIN_DB_MAX,
  GAIN_DB_MIN,
  IDENTITY_TRANSFORM,
  isIdentityTransform,
  isNeutralGrade,
  NEUTRAL_GRADE,
  normalizeGrade,
  normalizeTransform,
  type Clip,
  type SequenceDoc,
  type TrackKind,
} from "../model";
import { ownClip } from "./docShare";
import { editFail, editOk, type EditFailure } from "./editResult";
import { isFailure, writableTrack } from "./kernel/tracks";
import { gradePatchSchema, idSchema, numberSchema, transformPatchSchema } from "./schemas";
import { defineOp } from "./editOpSpec";

/** The clip, on a writable track; the refusal otherwise. */
export function writableClip(doc: SequenceDoc, clipId: string): Clip | EditFailure {
  const clip = doc.clipById(clipId);
  if (!clip) return editFail("NOT_FOUND", `clip ${clipId} does not exist`);
  const track = writableTrack(doc, clip.trackId);
  return isFailure(track) ? track : clip;
}

function attributeTarget(doc: SequenceDoc, clipId: string, role: TrackKind, wrongRole: string): Clip | EditFailure {
  const clip = writableClip(doc, clipId);
  if (isFailure(clip)) return clip;
  if (clip.role !== role) return editFail("TRACK_KIND_MISMATCH", wrongRole);
  return clip;
}

/** base with the fields of patch that are given laid over it. */
export function layOver<T extends object>(base: T, patch: Partial<T>): T {
  const out = { ...base };
  for (const key of Object.keys(patch) as (keyof T)[]) {
    const v = patch[key];
    if (v !== undefined) out[key] = v as T[keyof T];
  }
  return out;
}

const clamp = (v: number, min: number, max: number): number => (v < min ? min : v > max ? max : v + 0);

export const setClipColorOp = defineOp({
  name: "set_clip_color",
  description:
    "Merge the grade fields given in `grade` (exposure, contrast, saturation, temperature, tint) into video clip `clipId`'s colour grade; fields not given keep their values and every value is CLAMPED to its range. `grade` null clears the grade. A grade that ends up neutral is stored as none.",
  inputSchema: z.object({ clipId: idSchema, grade: gradePatchSchema.nullable() }),
  apply(doc, _pool, args) {
    const clip = attributeTarget(doc, args.clipId, "video", "color applies to video clips");
    if (isFailure(clip)) return clip;
    const own = ownClip(doc, clip);
    if (args.grade === null) {
      own.color = null;
    } else {
      const g = normalizeGrade(layOver(clip.color ?? NEUTRAL_GRADE, args.grade));
      own.color = isNeutralGrade(g) ? null : g;
    }
    return editOk([own.id]);
  },
});

export const setClipOpacityOp = defineOp({
  name: "set_clip_opacity",
  description:
    "Set video clip `clipId`'s opacity to `opacity`, from 0 (transparent) to 1 (opaque); values outside are CLAMPED. Opacity keyframes, while they exist, win over this value.",
  inputSchema: z.object({ clipId: idSchema, opacity: numberSchema }),
  apply(doc, _pool, args) {
    const clip = attributeTarget(doc, args.clipId, "video", "opacity applies to video clips");
    if (isFailure(clip)) return clip;
    const own = ownClip(doc, clip);
    own.opacity = clamp(args.opacity, 0, 1);
    return editOk([own.id]);
  },
});

export const setClipTransformOp = defineOp({
  name: "set_clip_transform",
  description:
    'Merge the geometry fields given in `transform` into video clip `clipId`\'s transform: scaleX/scaleY as factors (negative mirrors), positionX/positionY in half-frame units from the centre (y up), rotation in degrees clockwise about the anchor, anchorX/anchorY in half-picture units, cropLeft/cropRight/cropTop/cropBottom as fractions 0..1, fit "letterbox" or "crop". Values are CLAMPED to their limits. `transform` null resets the clip to the identity.',
  inputSchema: z.object({ clipId: idSchema, transform: transformPatchSchema.nullable() }),
  apply(doc, _pool, args) {
    const clip = attributeTarget(doc, args.clipId, "video", "geometry applies to video clips");
    if (isFailure(clip)) return clip;
    const own = ownClip(doc, clip);
    if (args.transform === null) {
      own.transform = null;
    } else {
      const t = normalizeTransform(layOver(clip.transform ?? IDENTITY_TRANSFORM, args.transform));
      own.transform = isIdentityTransform(t) ? null : t;
    }
    return editOk([own.id]);
  },
});

export const setClipGainOp = defineOp({
  name: "set_clip_gain",
  description: `Set audio clip \`clipId\`'s gain to \`gainDb\` decibels, CLAMPED to ${GAIN_DB_MIN}..${GAIN_DB_MAX} dB (${GAIN_DB_MIN} is silence). Level keyframes, while they exist, win over this value.`,
  inputSchema: z.object({ clipId: idSchema, gainDb: numberSchema }),
  apply(doc, _pool, args) {
    const clip = attributeTarget(doc, args.clipId, "audio", "gain applies to audio clips");
    if (isFailure(clip)) return clip;
    const own = ownClip(doc, clip);
    own.gainDb = clamp(args.gainDb, GAIN_DB_MIN, GAIN_DB_MAX);
    return editOk([own.id]);
  },
});
