// Framing edits go to the previewed deliverable's override while one is
// previewed, else to the clip's own transform.
import type { Clip, EditResult, Transform } from "../../model";
import type { NleStore } from "../../store";
import { framingOp, framingOpacityOp, previewedDeliverable, resetFramingOps } from "./inspectorModel";

const previewed = (store: NleStore) => previewedDeliverable(store.session.doc, store.previewDeliverableId());

export function applyFraming(store: NleStore, clip: Clip, partial: Partial<Transform>, coalesce = false): EditResult {
  return store.runOps([framingOp(previewed(store), clip, partial)], { coalesce });
}

export function applyFramingOpacity(store: NleStore, clipId: string, opacity: number, coalesce = false): EditResult {
  return store.runOps([framingOpacityOp(previewed(store), clipId, opacity)], { coalesce });
}

export function resetFraming(store: NleStore, clipId: string): EditResult {
  return store.runOps(resetFramingOps(previewed(store), clipId));
}
