// The timeline's share of the store's services.
import type { SequenceDoc } from "../model";
import type { ActiveTrim, CursorName, MarqueeRect, PointerMods } from "./gestures";
import type { GestureDeps, TimelinePrefs } from "./types";

/** The gesture controller: the store drives cancel and reads the preview; the canvas sends pointer input. */
export interface TimelineGestures {
  isActive(): boolean;
  previewDoc(): SequenceDoc | null;
  cancel(): void;
  pointerDown(x: number, y: number, mods: PointerMods): void;
  pointerMove(x: number, y: number, mods: PointerMods): void;
  pointerUp(): void;
  marquee(): MarqueeRect | null;
  activeTrim(): ActiveTrim | null;
  snappedFrame(): number | null;
  cursorAt(x: number, y: number): CursorName;
}

export interface TimelineServices {
  createGestures(deps: GestureDeps): TimelineGestures;
  defaultTimelinePrefs(): TimelinePrefs;
}
