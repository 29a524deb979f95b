// The transform card's state: the aspect lock (kept for the card's life, not
// per clip), the framing it shows, and how its controls change it.
import { createSignal, type Accessor } from "solid-js";
import { effectiveOpacity, effectiveTransform, type Clip, type Deliverable, type Transform } from "../../model";
import type { NleStore } from "../../store";
import { applyFraming, applyFramingOpacity, resetFraming } from "./applyFraming";
import { scalePatch } from "./transformInspectorModel";

export interface FramingEdits {
  frame: typeof applyFraming;
  opacity: typeof applyFramingOpacity;
  reset: typeof resetFraming;
}

const EDITS: FramingEdits = { frame: applyFraming, opacity: applyFramingOpacity, reset: resetFraming };

export function createTransformInspectorState(store: NleStore, edits: FramingEdits = EDITS) {
  const [lockAspect, setLockAspect] = createSignal(true);
  /** The controls of one clip; `coalesce` marks a slider's moves, merged into one step on release. */
  const forClip = (clip: Accessor<Clip>, deliverable: Accessor<Deliverable | null>) => {
    const frame = (partial: Partial<Transform>, coalesce = false) => void edits.frame(store, clip(), partial, coalesce);
    return {
      transform: () => effectiveTransform(clip(), deliverable()),
      opacity: () => effectiveOpacity(clip(), deliverable()),
      frame,
      /** A slider's handlers for the change `make` builds from its value. */
      drag: (make: (v: number) => Partial<Transform>) => ({
        onMove: (v: number) => frame(make(v), true),
        onCommit: (v: number) => frame(make(v), false),
      }),
      scale: (v: number) => scalePatch(v, lockAspect()),
      setOpacity: (v: number, coalesce: boolean) => void edits.opacity(store, clip().id, v, coalesce),
      reset: () => void edits.reset(store, clip().id),
    };
  };
  return { lockAspect, setLockAspect, forClip };
}

export type ClipFraming = ReturnType<ReturnType<typeof createTransformInspectorState>["forClip"]>;
