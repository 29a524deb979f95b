// Argument schemas shared by the operations. Unknown keys are dropped,
// NaN is never a number, and issue texts are the validator's own.
import { z } from "zod";
import {
  bezierSchema,
  gradeSchema,
  keyframeChannelSchema,
  keyframeChannelsSchema,
  keyframeInterpSchema,
  keyframeSchema,
  mediaRefSchema,
  transformSchema,
} from "../model";

// The document's own record schemas: an argument holds what the document holds.
export { bezierSchema, keyframeChannelsSchema, keyframeSchema, mediaRefSchema };

export const idSchema = z.string().min(1);
export const frameSchema = z.number().int().min(0);
export const lengthSchema = z.number().int().min(1);
export const deltaSchema = z.number().int();
export const numberSchema = z.number();

export const fullGradeSchema = gradeSchema;
export const gradePatchSchema = fullGradeSchema.partial();

export const fitSchema = z.enum(["letterbox", "crop"]);
export const audioFormatSchema = z.object({
  format: z.enum(["wav", "m4a"]),
  sampleRate: z.number().int().min(1),
  channels: z.union([z.literal(1), z.literal(2)]),
  bitDepth: z.union([z.literal(16), z.literal(24), z.literal(32)]),
});
export const audioPatchSchema = audioFormatSchema.partial();
export const kindSchema = z.enum(["video", "audio"]);
export const alignmentSchema = z.enum(["center", "start", "end"]);
export const fadeShapeSchema = z.enum(["linear", "equal-power", "exponential"]);
// The animatable channels are the document's own.
export const channelSchema = keyframeChannelSchema;
export const interpolationSchema = keyframeInterpSchema;
export const speedSchema = z.object({
  num: z
    .number()
    .int()
    .refine((n) => n !== 0, "speed numerator cannot be zero"),
  den: z.number().int().min(1),
});

export const fullTransformSchema = transformSchema;
export const transformPatchSchema = fullTransformSchema.partial();

export const placementArgsSchema = z.object({
  trackId: idSchema,
  mediaId: idSchema,
  ref: mediaRefSchema.optional(),
  recStart: frameSchema,
  recDur: lengthSchema,
  srcIn: frameSchema,
  label: z.string().optional(),
  audio: z.object({ trackId: idSchema, srcIn: frameSchema.optional() }).optional(),
});
export type PlacementArgs = z.infer<typeof placementArgsSchema>;

export const rangeArgsSchema = z.object({
  inFrame: frameSchema,
  outFrame: lengthSchema,
  trackIds: z.array(idSchema).min(1),
});
export type RangeArgs = z.infer<typeof rangeArgsSchema>;

export const clipboardClipSchema = z.object({
  trackId: idSchema,
  mediaId: idSchema,
  role: kindSchema,
  offset: frameSchema,
  recDur: lengthSchema,
  srcIn: frameSchema,
  linkedGroupId: idSchema.nullable(),
  gainDb: z.number(),
  opacity: z.number(),
  color: fullGradeSchema.nullable(),
  transform: fullTransformSchema.nullable(),
  keyframes: keyframeChannelsSchema.nullable().default(null),
  speed: speedSchema.nullable().default(null),
  label: z.string(),
});
export const clipboardPayloadSchema = z.object({
  lengthFrames: lengthSchema,
  clips: z.array(clipboardClipSchema).min(1),
  refs: z.record(z.string(), mediaRefSchema),
});
export type ClipboardClip = z.infer<typeof clipboardClipSchema>;
export type ClipboardPayload = z.infer<typeof clipboardPayloadSchema>;
