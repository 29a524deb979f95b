// Bin items dropped on the timeline: parsed from the drag data, refused when
// they are sequences, and placed end to end from the drop point.
import type { SequenceDoc } from "../model";
import { reportError } from "../telemetry/reportError";
import { isSequenceBinItem } from "../model/binState";
import { showToast } from "../telemetry/toasts";
import { laneAt, xToFrame, type TrackHeights, type Viewport } from "./geometry";

/** The drag data type of bin items dragged in a browser build: a JSON list of asset ids. */
export const BIN_DRAG_TYPE = "text/tolvo-assets";
/** The event the bin sends to the element under the pointer where a hand drag ends (the native builds' drag). */
export const BIN_HAND_DROP_EVENT = "tolvo-bin-hand-drop";
/** That event's detail: the items and where they were let go, in client pixels. */
export interface BinHandDropDetail {
  assetIds: string[];
  clientX: number;
  clientY: number;
}
export const SEQUENCE_DROP_MESSAGE = "A sequence can't be placed on a timeline yet — double-click it in the bin to open it";

export type PlaceInTimeline = (assetId: string, at: { trackId?: string; recStart?: number }) => { recStart: number; recDur: number } | null;

/** The asset ids of a drag's data, or null (reported) when it is not a JSON list of ids. */
export function parseDroppedAssets(text: string): string[] | null {
  try {
    const value: unknown = JSON.parse(text);
    if (!Array.isArray(value) || !value.every((id) => typeof id === "string")) throw new Error("not a list of asset ids");
    return value;
  } catch (error) {
    reportError(error, { operation: "TimelineCanvas.dropBinClips" });
    return null;
  }
}

export interface DropTarget {
  doc: SequenceDoc;
  viewport: Viewport;
  heights: TrackHeights;
  place: PlaceInTimeline | undefined;
}

/** Places the items at canvas point (x, y); answers how many were placed. */
export function placeDroppedAssets(target: DropTarget, assetIds: readonly string[], x: number, y: number): number {
  const assets = assetIds.filter((id) => !isSequenceBinItem(id));
  if (assets.length < assetIds.length) showToast(SEQUENCE_DROP_MESSAGE, "info");
  if (assets.length === 0 || !target.place) return 0;
  const lane = laneAt(target.doc, y, target.heights);
  let recStart = Math.max(0, xToFrame(x, target.viewport));
  let placed = 0;
  for (const id of assets) {
    const at: { trackId?: string; recStart: number } = { recStart };
    if (lane) at.trackId = lane.track.id;
    const done = target.place(id, at);
    if (!done) continue;
    placed += 1;
    recStart = done.recStart + done.recDur;
  }
  return placed;
}
