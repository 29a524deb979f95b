// Marker colours and the queries over a sequence's markers. Every query
// works on the sorted order; the stored list keeps its insertion order.
import type { Marker } from "./types";

export const MARKER_COLORS: readonly { name: string; value: string }[] = Object.freeze([
  { name: "Yellow", value: "#FFC53D" },
  { name: "Red", value: "#FF4D4F" },
  { name: "Cyan", value: "#36CFC9" },
  { name: "Green", value: "#73D13D" },
  { name: "Purple", value: "#9254DE" },
  { name: "Orange", value: "#FF7A45" },
  { name: "Blue", value: "#4096FF" },
  { name: "Pink", value: "#F759AB" },
]);

export const DEFAULT_MARKER_COLOR = MARKER_COLORS[0].value;

// One collator for every comparison; the default locale's collation.
const collator = new Intl.Collator();

export function sortMarkers(markers: readonly Marker[]): Marker[] {
  return [...markers].sort((a, b) => a.frame - b.frame || collator.compare(a.id, b.id));
}

export function nextMarker(markers: readonly Marker[], frame: number): Marker | null {
  return sortMarkers(markers).find((m) => m.frame > frame) ?? null;
}

export function prevMarker(markers: readonly Marker[], frame: number): Marker | null {
  const sorted = sortMarkers(markers);
  for (let i = sorted.length - 1; i >= 0; i--) if (sorted[i].frame < frame) return sorted[i];
  return null;
}

export function markerAt(markers: readonly Marker[], frame: number): Marker | null {
  return sortMarkers(markers).find((m) => m.frame === frame) ?? null;
}

export function nearestMarker(markers: readonly Marker[], frame: number, maxDistance: number): Marker | null {
  let best: Marker | null = null;
  let bestDistance = Infinity;
  for (const m of sortMarkers(markers)) {
    const d = Math.abs(m.frame - frame);
    // Strictly smaller, so the earlier marker wins a tie.
    if (d <= maxDistance && d < bestDistance) {
      best = m;
      bestDistance = d;
    }
  }
  return best;
}

/** 1-based place in sorted order; 0 when absent. */
export function markerOrdinal(markers: readonly Marker[], id: string): number {
  return sortMarkers(markers).findIndex((m) => m.id === id) + 1;
}

export function markerDisplayName(markers: readonly Marker[], marker: Marker): string {
  const label = marker.label.trim();
  return label !== "" ? label : `Marker ${markerOrdinal(markers, marker.id)}`;
}
