// Deliverables: further output shapes of the one cut. They hold no clips,
// so re-cutting the master changes every deliverable.
//
//   master 1920x1080   add_deliverable "Vertical" 1080x1920
//   ->  master 1920x1080 + Vertical 1080x1920 (letterbox, no overrides)
//
// Cases: names are trimmed and never empty; frame sizes and bitrates pass
// the deliverable checks; an audio deliverable has no frame size of its own
// and frames no picture; a video deliverable has no audio format; overrides
// reframe one video clip for one video deliverable. Messages name a
// deliverable by its name in double quotes.
import { z } from "zod";
import {
  normalizeDeliverableAudio,
  normalizeTransform,
  validateBitrate,
  validateFrameSize,
  type Deliverable,
  type SequenceDoc,
} from "../model";
import { copyDeliverable } from "../model/copy";
import { layOver } from "./attributes";
import { editFail, editOk, type EditFailure } from "./editResult";
import { isFailure } from "./kernel/tracks";
import { audioPatchSchema, fitSchema, idSchema, kindSchema, transformPatchSchema } from "./schemas";
import { defineOp } from "./editOpSpec";

function deliverableOf(doc: SequenceDoc, id: string): Deliverable | EditFailure {
  return doc.deliverables.find((d) => d.id === id) ?? editFail("NOT_FOUND", `deliverable ${id} does not exist`);
}

const nameFail = () => editFail("BAD_ARGS", "a deliverable needs a name");
const quoted = (d: Deliverable) => `"${d.name}"`;
const integer = z.number().int();

export const addDeliverableOp = defineOp({
  name: "add_deliverable",
  description:
    'Add a named output variant of the cut. `kind` "video" (default) is a frame shape of `width` x `height` pixels (even, 16..8192) fitted by `fit` ("letterbox" default, or "crop") at `bitrate` bits per second or the automatic rate; "audio" renders the mix alone in the `audio` format (default WAV, 48000 Hz, 2 channels, 24 bit). It holds no clips: re-cutting the master changes every deliverable.',
  inputSchema: z.object({
    name: z.string(),
    kind: kindSchema.optional(),
    audio: audioPatchSchema.nullable().optional(),
    width: integer.optional(),
    height: integer.optional(),
    fit: fitSchema.optional(),
    bitrate: integer.nullable().optional(),
  }),
  apply(doc, _pool, args) {
    const name = args.name.trim();
    if (name === "") return nameFail();
    const kind = args.kind === "audio" ? "audio" : "video";
    const width = kind === "audio" ? doc.settings.width : (args.width ?? 0);
    const height = kind === "audio" ? doc.settings.height : (args.height ?? 0);
    const bad = validateFrameSize(width, height) ?? validateBitrate(args.bitrate);
    if (bad) return bad;
    const id = doc.newId();
    doc.deliverables.push({
      id,
      name,
      kind,
      audio: kind === "audio" ? normalizeDeliverableAudio(args.audio) : null,
      width,
      height,
      fit: args.fit === "crop" ? "crop" : "letterbox",
      bitrate: args.bitrate ?? null,
      overrides: {},
      opacityOverrides: {},
    });
    return editOk([id]);
  },
});

export const removeDeliverableOp = defineOp({
  name: "remove_deliverable",
  description: "Remove the output variant `deliverableId` with its overrides; the cut itself is untouched.",
  inputSchema: z.object({ deliverableId: idSchema }),
  apply(doc, _pool, args) {
    const d = deliverableOf(doc, args.deliverableId);
    if (isFailure(d)) return d;
    doc.deliverables = doc.deliverables.filter((x) => x !== d);
    return editOk([d.id]);
  },
});

export const renameDeliverableOp = defineOp({
  name: "rename_deliverable",
  description: "Rename the output variant `deliverableId` to `name`; surrounding blanks are removed and the name may not be empty.",
  inputSchema: z.object({ deliverableId: idSchema, name: z.string() }),
  apply(doc, _pool, args) {
    const d = deliverableOf(doc, args.deliverableId);
    if (isFailure(d)) return d;
    const name = args.name.trim();
    if (name === "") return nameFail();
    d.name = name;
    return editOk([d.id]);
  },
});

// set_deliverable_format: omitted fields keep their values.
// Cases: audio deliverable + width/height is TRACK_KIND_MISMATCH, its fit is
// ignored; video deliverable + audio (null too) is TRACK_KIND_MISMATCH; the
// pair width x height is checked together, then the bitrate.
export const setDeliverableFormatOp = defineOp({
  name: "set_deliverable_format",
  description:
    "Change the format of output variant `deliverableId`; omitted fields keep their values. A video variant takes `width` and `height` in pixels (even, 16..8192), `fit` and `bitrate` (bits per second, null for automatic); an audio variant takes the `audio` fields (format, sampleRate, channels, bitDepth) and `bitrate`. A frame size on an audio variant or an audio format on a video variant is REFUSED.",
  inputSchema: z.object({
    deliverableId: idSchema,
    width: integer.optional(),
    height: integer.optional(),
    fit: fitSchema.optional(),
    bitrate: integer.nullable().optional(),
    audio: audioPatchSchema.nullable().optional(),
  }),
  apply(doc, _pool, args) {
    const d = deliverableOf(doc, args.deliverableId);
    if (isFailure(d)) return d;
    if (d.kind === "audio") {
      if (args.width !== undefined || args.height !== undefined) {
        return editFail("TRACK_KIND_MISMATCH", `${quoted(d)} is an audio deliverable and has no frame size`);
      }
      const bad = validateBitrate(args.bitrate);
      if (bad) return bad;
      if (args.audio !== undefined) {
        d.audio = normalizeDeliverableAudio(layOver(d.audio ?? normalizeDeliverableAudio(null), args.audio ?? {}));
      }
    } else {
      if (args.audio !== undefined) return editFail("TRACK_KIND_MISMATCH", `${quoted(d)} is a video deliverable`);
      const width = args.width ?? d.width;
      const height = args.height ?? d.height;
      const bad = validateFrameSize(width, height) ?? validateBitrate(args.bitrate);
      if (bad) return bad;
      d.width = width;
      d.height = height;
      if (args.fit !== undefined) d.fit = args.fit;
    }
    if (args.bitrate !== undefined) d.bitrate = args.bitrate;
    return editOk([d.id]);
  },
});

export const duplicateDeliverableOp = defineOp({
  name: "duplicate_deliverable",
  description: 'Copy the output variant `deliverableId` with ALL its overrides under `name` (default: its name followed by " copy").',
  inputSchema: z.object({ deliverableId: idSchema, name: z.string().optional() }),
  apply(doc, _pool, args) {
    const d = deliverableOf(doc, args.deliverableId);
    if (isFailure(d)) return d;
    const given = args.name?.trim() ?? "";
    const copy = copyDeliverable(d);
    copy.id = doc.newId();
    copy.name = given !== "" ? given : `${d.name} copy`;
    doc.deliverables.push(copy);
    return editOk([copy.id]);
  },
});

// set_deliverable_override: a clip's framing in one deliverable only.
// Cases: the override replaces the clip's transform there (fields not given
// are identity, not the clip's); null removes it; an opacity override must
// lie in 0..1; audio deliverables and audio clips carry no framing; locks do
// not stop it.
export const setDeliverableOverrideOp = defineOp({
  name: "set_deliverable_override",
  description:
    "Reframe video clip `clipId` for the video variant `deliverableId` only, leaving the master framing alone. `transform` (fields as set_clip_transform) REPLACES the clip's transform in that variant, fields not given taking identity values; `opacity` 0..1 replaces its opacity there. null removes that override; omitted leaves it.",
  inputSchema: z.object({
    deliverableId: idSchema,
    clipId: idSchema,
    transform: transformPatchSchema.nullable().optional(),
    opacity: z.number().nullable().optional(),
  }),
  apply(doc, _pool, args) {
    const d = deliverableOf(doc, args.deliverableId);
    if (isFailure(d)) return d;
    if (d.kind === "audio") {
      return editFail("TRACK_KIND_MISMATCH", `${quoted(d)} is an audio deliverable and renders no picture to frame`);
    }
    const clip = doc.clipById(args.clipId);
    if (!clip) return editFail("NOT_FOUND", `clip ${args.clipId} does not exist`);
    if (clip.role !== "video") return editFail("TRACK_KIND_MISMATCH", "only video clips carry framing");
    const { opacity } = args;
    if (opacity != null && !(Number.isFinite(opacity) && opacity >= 0 && opacity <= 1)) {
      return editFail("BAD_ARGS", `opacity must be between 0 and 1, got ${opacity}`);
    }
    if (args.transform === null) delete d.overrides[clip.id];
    else if (args.transform !== undefined) d.overrides[clip.id] = normalizeTransform(args.transform);
    if (opacity === null) delete d.opacityOverrides[clip.id];
    else if (opacity !== undefined) d.opacityOverrides[clip.id] = opacity + 0;
    return editOk([d.id, clip.id]);
  },
});

export const clearDeliverableOverridesOp = defineOp({
  name: "clear_deliverable_overrides",
  description: "Drop every framing and opacity override of the output variant `deliverableId`; its clips follow the master framing again.",
  inputSchema: z.object({ deliverableId: idSchema }),
  apply(doc, _pool, args) {
    const d = deliverableOf(doc, args.deliverableId);
    if (isFailure(d)) return d;
    d.overrides = {};
    d.opacityOverrides = {};
    return editOk([d.id]);
  },
});
