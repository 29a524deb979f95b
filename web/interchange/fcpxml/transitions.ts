// Transitions as Final Cut has them: centred on their cut, an odd length's
// extra frame after it (as the timeline itself does), filled from the media
// on both sides. Anything else is written the same way and warned about.
//
//   | outgoing   |  incoming  |      the outgoing clip needs d - h frames of tail,
//          [ h  ^  d - h ]           the incoming one h of head (h = floor(d / 2))
import { headHandle, tailHandle, transitionZone, type SequenceDoc, type TransitionRecord } from "../../model";
import { cutLookup, poolMediaOf } from "../common";
import type { WriterInput } from "../types";
import type { ExportWarnings } from "../warnings";
import type { MediaRec } from "./items";
import { AUDIO_CROSSFADE, CROSS_DISSOLVE } from "./resources";

/** Frames of the transition before its cut, centred whatever its alignment. */
export const headOf = (t: TransitionRecord) => t.editFrame - transitionZone({ ...t, alignment: "center" }).start;

export const effectOf = (t: TransitionRecord) => (t.kind === "audio-crossfade" ? AUDIO_CROSSFADE : CROSS_DISSOLVE);

/** The warnings of every transition, in document order: its alignment, then its handles. */
export function warnTransitions(doc: SequenceDoc, input: WriterInput, medias: ReadonlyMap<string, MediaRec>, w: ExportWarnings): void {
  const around = cutLookup(doc);
  for (const t of doc.transitions) {
    const name = effectOf(t).name;
    if (t.alignment !== "center") {
      w.add(
        "TRANSITIONS_APPROXIMATED",
        `"${name}" at frame ${t.editFrame} is ${t.alignment}-aligned; Final Cut centres every transition on its cut`,
        t.id,
      );
    }
    const h = headOf(t);
    const { incoming, outgoing } = around(t.trackId, t.editFrame);
    let handled = false;
    if (incoming && outgoing) {
      try {
        const mi = medias.get(incoming.mediaId)?.meta ?? input.media(incoming.mediaId);
        const mo = medias.get(outgoing.mediaId)?.meta ?? input.media(outgoing.mediaId);
        handled =
          tailHandle(outgoing, poolMediaOf(outgoing.mediaId, mo), doc.settings) >= t.durFrames - h &&
          headHandle(incoming, poolMediaOf(incoming.mediaId, mi), doc.settings) >= h;
      } catch {
        handled = false;
      }
    }
    if (!handled) {
      w.add(
        "TRANSITIONS_APPROXIMATED",
        `"${name}" at frame ${t.editFrame} has no media handles for the host to fill it from; it will be shortened`,
        t.id,
      );
    }
  }
}
