// What the transform card shows and sends, as plain functions.
import type { Deliverable, Fit, Transform } from "../../model";
import { inheritsMaster } from "./inspectorModel";

export const FITS: readonly Fit[] = ["letterbox", "crop"];

export const FIT_TITLES: Record<Fit, string> = {
  letterbox: "Fit the whole picture inside its box, bars if the shapes differ",
  crop: "Fill the box and trim the overhang",
};

/** The scale slider's change: both axes while the aspect is locked. */
export function scalePatch(value: number, lockAspect: boolean): Partial<Transform> {
  return lockAspect ? { scaleX: value, scaleY: value } : { scaleX: value };
}

export const percentShown = (scale: number): string => `${(scale * 100).toFixed(0)}%`;

/** The previewed deliverable's badge; null while the master is previewed. */
export function framingBadge(deliverable: Deliverable | null, clipId: string): string | null {
  if (!deliverable) return null;
  return inheritsMaster(deliverable, clipId) ? `${deliverable.name} — inheriting master` : deliverable.name;
}

/** A crop field's typed text as its value; null for what is not a number. */
export function cropValue(text: string): number | null {
  const v = Number(text);
  return Number.isFinite(v) ? v : null;
}
