// Media references and sequence settings.
//
//   1920x1080 @ 24/1, TC 00:00:00:00
//   set_sequence_size 1080x1920 / set_sequence_rate 30000/1001 DF / set_start_timecode
//
// Cases: media can be registered only once the pool has probed it; the
// frame size has a floor of 16 and no ceiling; the timebase changes only
// while the sequence has no clips, and drop-frame only at nominal 30 or 60.
import { z } from "zod";
import { roundHalfUp } from "../model";
import { copyMediaRef } from "../model/copy";
import { editFail, editOk } from "./editResult";
import { frameSchema, idSchema, mediaRefSchema } from "./schemas";
import { defineOp } from "./editOpSpec";

export const registerMediaOp = defineOp({
  name: "register_media",
  description:
    "Register media id `mediaId` in the sequence with its reference `ref` (footage of the project, or a local file of the bins), replacing any earlier reference. The media must already be probed into the media pool.",
  inputSchema: z.object({ mediaId: idSchema, ref: mediaRefSchema }),
  apply(doc, pool, args) {
    if (!pool.has(args.mediaId)) {
      return editFail(
        "MISSING_MEDIA",
        `media ${args.mediaId} has no probe snapshot in the pool — it is not in this document and no bin entry for it was supplied`,
      );
    }
    doc.mediaRefs.set(args.mediaId, copyMediaRef(args.ref));
    return editOk([args.mediaId]);
  },
});

export const setSequenceSizeOp = defineOp({
  name: "set_sequence_size",
  description:
    "Set the sequence's frame size to `width` x `height` pixels (each at least 16). Deliverables keep their own sizes; pictures are fitted into the new frame.",
  inputSchema: z.object({ width: z.number().int(), height: z.number().int() }),
  apply(doc, _pool, args) {
    const { width, height } = args;
    if (width < 16 || height < 16) return editFail("BAD_ARGS", `bad sequence size ${width}x${height}`);
    doc.settings.width = width;
    doc.settings.height = height;
    return editOk([]);
  },
});

export const setSequenceRateOp = defineOp({
  name: "set_sequence_rate",
  description:
    "Set the sequence's timebase to `frameRate` {num, den} frames per second (e.g. 30000/1001), and `dropFrame` timecode (default: unchanged; only at nominal 30 or 60 fps). ONLY while the sequence has no clips.",
  inputSchema: z.object({
    frameRate: z.object({ num: z.number().int().min(1), den: z.number().int().min(1) }),
    dropFrame: z.boolean().optional(),
  }),
  apply(doc, _pool, args) {
    if (doc.clips.length > 0) {
      return editFail("SEQUENCE_NOT_EMPTY", "cannot change the timebase of a sequence that already has clips");
    }
    const dropFrame = args.dropFrame ?? doc.settings.dropFrame;
    const nominal = roundHalfUp(args.frameRate.num / args.frameRate.den);
    if (dropFrame && nominal !== 30 && nominal !== 60) {
      return editFail("BAD_ARGS", `drop-frame is only valid at nominal 30/60 fps, not ${nominal}`);
    }
    doc.settings.frameRate = { num: args.frameRate.num, den: args.frameRate.den };
    doc.settings.dropFrame = dropFrame;
    return editOk([]);
  },
});

export const setStartTimecodeOp = defineOp({
  name: "set_start_timecode",
  description: "Set the timecode of timeline frame 0 to `startTcFrames`, given as a frame count at the sequence's rate.",
  inputSchema: z.object({ startTcFrames: frameSchema }),
  apply(doc, _pool, args) {
    doc.settings.startTcFrames = args.startTcFrames;
    return editOk([]);
  },
});
