import { describe, expect, test } from "vitest";
import {
  DEFAULT_MARKER_COLOR,
  MARKER_COLORS,
  markerAt,
  markerDisplayName,
  markerOrdinal,
  nearestMarker,
  nextMarker,
  prevMarker,
  sortMarkers,
} from "./markers";
import type { Marker } from "./types";

const m = (id: string, frame: number, label = ""): Marker => ({ id, frame, label, color: DEFAULT_MARKER_COLOR });

describe("markers", () => {
  const markers = [m("b", 10), m("a", 10, "  "), m("z", 3, " Intro "), m("q", 20)];

  test("sorted by frame, then id; the stored list keeps its order", () => {
    expect(sortMarkers(markers).map((x) => x.id)).toEqual(["z", "a", "b", "q"]);
    expect(markers.map((x) => x.id)).toEqual(["b", "a", "z", "q"]);
  });

  test.each([
    ["next after 3", () => nextMarker(markers, 3), "a"],
    ["next after 20", () => nextMarker(markers, 20), null],
    ["previous before 10", () => prevMarker(markers, 10), "z"],
    ["previous before 11", () => prevMarker(markers, 11), "b"],
    ["previous before 3", () => prevMarker(markers, 3), null],
    ["at 10", () => markerAt(markers, 10), "a"],
    ["at 11", () => markerAt(markers, 11), null],
    ["nearest to 10 within 2 (8 and 12)", () => nearestMarker([m("x", 12), m("y", 8)], 10, 2), "y"],
    ["nearest to 15 within 5", () => nearestMarker(markers, 15, 5), "a"],
    ["nearest to 16 within 3", () => nearestMarker(markers, 16, 3), null],
    ["nearest to 19 within 5", () => nearestMarker(markers, 19, 5), "q"],
  ])("%s", (_n, query, id) => {
    expect(query()?.id ?? null).toBe(id);
  });

  test("ordinals and display names", () => {
    expect(markers.map((x) => markerOrdinal(markers, x.id))).toEqual([3, 2, 1, 4]);
    expect(markerOrdinal(markers, "none")).toBe(0);
    expect(markerDisplayName(markers, markers[0])).toBe("Marker 3");
    expect(markerDisplayName(markers, markers[1])).toBe("Marker 2"); // spaces count as no label
    expect(markerDisplayName(markers, markers[2])).toBe("Intro");
  });

  test("colours", () => {
    expect(MARKER_COLORS.map((c) => `${c.name} ${c.value}`)).toEqual([
      "Yellow #FFC53D",
      "Red #FF4D4F",
      "Cyan #36CFC9",
      "Green #73D13D",
      "Purple #9254DE",
      "Orange #FF7A45",
      "Blue #4096FF",
      "Pink #F759AB",
    ]);
    expect(DEFAULT_MARKER_COLOR).toBe("#FFC53D");
  });
});
