// fit_to_fill: places srcFrames of source into exactly recDur timeline
// frames at the speed that makes it fit, overwriting like overwrite.
//
//   | A          |   150 source frames into 100   ->  | A | N (3/2) | A' |
//
// Cases: the speed is the exact ratio srcFrames/recDur (null when equal);
// reverse plays the same source range backwards, starting from its last
// frame; a source range that runs past the end of the media is refused.
import { z } from "zod";
import { mediaFrameCount, normalizeSpeed } from "../../model";
import { editFail } from "../editResult";
import { lengthSchema, placementArgsSchema } from "../schemas";
import { defineOp } from "../editOpSpec";
import { overwriteWith } from "./overwrite";

export const fitToFillOp = defineOp({
  name: "fit_to_fill",
  description:
    "Place srcFrames of source into EXACTLY recDur frames of timeline, at whatever speed makes it land — the answer to 'I have a four-second hole and a six-second shot'. The speed is derived from the two frame counts as an exact ratio, so the frame lock holds. reverse=true fills it backwards. Overwrites the destination range, like a normal overwrite edit.",
  inputSchema: placementArgsSchema.extend({ srcFrames: lengthSchema, reverse: z.boolean().optional() }),
  apply(doc, pool, args) {
    const media = pool.get(args.mediaId);
    if (!media) return editFail("MISSING_MEDIA", `media ${args.mediaId} has no probe snapshot in the pool`);
    const reverse = args.reverse === true;
    // Reversed, the clip starts on the range's last frame: it must exist.
    const frames = mediaFrameCount(media);
    if (reverse && args.srcIn + args.srcFrames > frames) {
      return editFail(
        "OUT_OF_BOUNDS",
        `source range [${args.srcIn},${args.srcIn + args.srcFrames}) runs past the end of the media (${frames} frames)`,
      );
    }
    const speed = normalizeSpeed({ num: reverse ? -args.srcFrames : args.srcFrames, den: args.recDur });
    const start = reverse ? args.srcIn + args.srcFrames - 1 : args.srcIn;
    const audio = args.audio ? { trackId: args.audio.trackId, srcIn: args.audio.srcIn ?? start } : undefined;
    return overwriteWith(doc, pool, { ...args, srcIn: start, audio }, speed);
  },
});
