// What a panel's frame decides from its state: which window it asks for, and
// where a header drag puts it.
import { clampPanelPosition, type PanelState } from "./layout";

export const POPUP_FEATURES = "width=860,height=560,popup=yes";

/** The browser pop-up's window name: one per panel. */
export const popupName = (panelId: string): string => `tolvo-wrenly-${panelId}`;

export const popupTitle = (title: string): string => `Splicewright — ${title}`;

/** A native window is wanted while the open panel is windowed, once per windowed spell. */
export function wantsNativeWindow(state: PanelState, hasNative: boolean, outstanding: boolean): boolean {
  return state.open && state.mode === "windowed" && hasNative && !outstanding;
}

/** A browser pop-up stands in for the native window where there is none. */
export function wantsPopup(state: PanelState, hasNative: boolean): boolean {
  return state.open && state.mode === "windowed" && !hasNative;
}

/** The frame's corner under a pointer that grabbed it `offset` from that corner, kept on screen. */
export function draggedTo(
  pointer: { x: number; y: number },
  offset: { x: number; y: number },
  viewport: { width: number; height: number },
): { x: number; y: number } {
  return clampPanelPosition(pointer.x - offset.x, pointer.y - offset.y, viewport.width, viewport.height);
}
