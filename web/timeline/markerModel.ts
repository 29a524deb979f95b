// What the markers panel and editor show of a marker.
import { DEFAULT_MARKER_COLOR, MARKER_COLORS, type Marker } from "../model";

const HEX6 = /^#[0-9a-fA-F]{6}$/;

/** A stored or imported colour that is not #RRGGBB never reaches a style value. */
export function markerSwatchColor(color: unknown): string {
  return typeof color === "string" && HEX6.test(color) ? color : DEFAULT_MARKER_COLOR;
}

/** The offered colour the marker has, compared without regard to case. */
export function offeredMarkerColor(marker: Marker): (typeof MARKER_COLORS)[number] | null {
  const c = marker.color.toLowerCase();
  return MARKER_COLORS.find((m) => m.value.toLowerCase() === c) ?? null;
}

export function addMarkerTitle(shortcut: string): string {
  return shortcut ? `Add a marker at the playhead (${shortcut})` : "Add a marker at the playhead";
}
