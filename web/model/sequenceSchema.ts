// Validators of the sequence JSON form. Unknown keys are dropped at every
// level; values are not range-checked beyond these rules (out-of-range
// transforms and grades are normalised where they are used).
import { z } from "zod";
import { mediaRefSchema, positiveRatioSchema } from "./media";

const int = () => z.number().int();
const id = () => z.string().min(1);

export const settingsSchema = z.object({
  frameRate: positiveRatioSchema,
  width: int().positive(),
  height: int().positive(),
  startTcFrames: int().nonnegative(),
  dropFrame: z.boolean(),
  audioSampleRate: int().positive(),
});

export const trackSchema = z.object({
  id: id(),
  kind: z.enum(["video", "audio"]),
  index: int().nonnegative(),
  name: z.string(),
  muted: z.boolean(),
  solo: z.boolean(),
  locked: z.boolean(),
});

export const gradeSchema = z.object({
  exposure: z.number(),
  contrast: z.number(),
  saturation: z.number(),
  temperature: z.number(),
  tint: z.number(),
});

export const transformSchema = z.object({
  scaleX: z.number(),
  scaleY: z.number(),
  positionX: z.number(),
  positionY: z.number(),
  rotation: z.number(),
  anchorX: z.number(),
  anchorY: z.number(),
  cropLeft: z.number(),
  cropRight: z.number(),
  cropTop: z.number(),
  cropBottom: z.number(),
  fit: z.enum(["letterbox", "crop"]),
});

export const bezierSchema = z.object({ x1: z.number(), y1: z.number(), x2: z.number(), y2: z.number() });

export const keyframeInterpSchema = z.enum(["hold", "linear", "ease-in", "ease-out", "ease-in-out", "bezier"]);

export const keyframeSchema = z.object({
  id: id(),
  offset: int(),
  value: z.number(),
  interp: keyframeInterpSchema,
  bezier: bezierSchema.nullable(),
});

export const keyframeChannelSchema = z.enum([
  "opacity",
  "scaleX",
  "scaleY",
  "positionX",
  "positionY",
  "rotation",
  "anchorX",
  "anchorY",
  "cropLeft",
  "cropRight",
  "cropTop",
  "cropBottom",
  "gainDb",
]);

// A record keeps the stored key order, which the document preserves.
export const keyframeChannelsSchema = z.record(keyframeChannelSchema, z.array(keyframeSchema));

export const speedSchema = z.object({
  num: int().refine((n) => n !== 0, "speed numerator cannot be zero"),
  den: int().positive(),
});

export const clipSchema = z.object({
  id: id(),
  trackId: id(),
  mediaId: id(),
  role: z.enum(["video", "audio"]),
  recStart: int().nonnegative(),
  recDur: int().positive(),
  srcIn: int().nonnegative(),
  linkedGroupId: z.string().nullable(),
  gainDb: z.number(),
  opacity: z.number().min(0).max(1),
  color: gradeSchema.nullable(),
  transform: transformSchema.nullable().default(null),
  keyframes: keyframeChannelsSchema.nullable().default(null),
  speed: speedSchema.nullable().default(null),
  label: z.string(),
});

export const transitionSchema = z.object({
  id: id(),
  trackId: id(),
  editFrame: int().nonnegative(),
  durFrames: int().min(2),
  kind: z.enum(["cross-dissolve", "audio-crossfade"]),
  alignment: z.enum(["center", "start", "end"]).default("center"),
  fadeShape: z.enum(["linear", "equal-power", "exponential"]).default("equal-power"),
});

export const markerSchema = z.object({
  id: id(),
  frame: int().nonnegative(),
  label: z.string(),
  color: z.string(),
});

export const marksSchema = z.object({
  inFrame: int().nonnegative().nullable(),
  outFrame: int().nonnegative().nullable(),
});

export const deliverableAudioSchema = z.object({
  format: z.enum(["wav", "m4a"]),
  sampleRate: int().positive(),
  channels: z.union([z.literal(1), z.literal(2)]),
  bitDepth: z.union([z.literal(16), z.literal(24), z.literal(32)]),
});

export const deliverableSchema = z.object({
  id: id(),
  name: id(),
  kind: z.enum(["video", "audio"]).default("video"),
  audio: deliverableAudioSchema.nullable().default(null),
  width: int().positive(),
  height: int().positive(),
  fit: z.enum(["letterbox", "crop"]),
  bitrate: int().positive().nullable(),
  overrides: z.record(z.string(), transformSchema),
  opacityOverrides: z.record(z.string(), z.number().min(0).max(1)),
});

export const sequenceJsonSchema = z.object({
  schemaVersion: z.literal(1),
  settings: settingsSchema,
  tracks: z.array(trackSchema),
  clips: z.array(clipSchema),
  transitions: z.array(transitionSchema),
  markers: z.array(markerSchema),
  marks: marksSchema.optional(),
  media: z.record(z.string(), mediaRefSchema),
  deliverables: z.array(deliverableSchema).default([]),
});

export type SequenceJson = z.infer<typeof sequenceJsonSchema>;
