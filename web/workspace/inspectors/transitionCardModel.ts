// What the transition card shows and sends, as plain functions.
import type { EditPoint, SequenceDoc, TransitionRecord } from "../../model";

/** The transition at the selection's first edit point, or null. */
export function selectedTransition(doc: SequenceDoc, editPoints: readonly EditPoint[]): TransitionRecord | null {
  const point = editPoints[0];
  return point ? doc.transitionAtEditPoint(point) : null;
}

const PLACEMENT: Record<TransitionRecord["alignment"], string> = {
  start: "starts at the cut",
  end: "ends at the cut",
  center: "centered on the cut",
};

export function describeTransition(doc: SequenceDoc, t: TransitionRecord): string {
  const { incoming, outgoing } = doc.clipsAroundEditPoint({ trackId: t.trackId, frame: t.editFrame });
  if (incoming && outgoing) {
    const kind = t.kind === "cross-dissolve" ? "Cross dissolve" : "Audio crossfade";
    return `${kind} · ${PLACEMENT[t.alignment]}`;
  }
  return incoming ? "Fade in from black" : "Fade out to black";
}

/** The typed duration as frames (at least 2), or null when it is not a number. */
export function typedDuration(text: string): number | null {
  const value = Math.round(Number(text));
  return Number.isFinite(value) ? Math.max(2, value) : null;
}

/**
 * Opens the inspector when a transition becomes selected; staying on one
 * transition, or moving straight to another, opens it no more.
 */
export function createAutoOpen(open: () => void) {
  let had = false;
  return (hasTransition: boolean, inspectorOpen: boolean) => {
    if (hasTransition && !had && !inspectorOpen) open();
    had = hasTransition;
  };
}
