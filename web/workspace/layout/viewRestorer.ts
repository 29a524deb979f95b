// Puts the saved view back: tool, snapping and zooms at once; the playhead and
// scroll once the restored sequence has frames to land on.
import type { ViewState, ViewTool, ViewSegmentMode } from "./layout";

export interface ViewTarget {
  playhead: () => number;
  scrubTo: (frame: number) => void;
  tool: () => ViewTool;
  setTool: (tool: ViewTool) => void;
  snapping: () => boolean;
  setSnapping: (on: boolean) => void;
  segmentMode: () => ViewSegmentMode;
  setSegmentMode: (mode: ViewSegmentMode) => void;
  zoom: () => number;
  setZoom: (z: number) => void;
  scrollFrame: () => number;
  setScrollFrame: (frame: number) => void;
  programZoom: () => number;
  setProgramZoom: (z: number) => void;
  focusedPanel: () => "timeline" | "source";
  setFocusedPanel: (panel: "timeline" | "source") => void;
  durationFrames: () => number;
}

export function captureViewState(target: ViewTarget): ViewState {
  return {
    playhead: target.playhead(),
    tool: target.tool(),
    snapping: target.snapping(),
    segmentMode: target.segmentMode(),
    zoom: target.zoom(),
    scrollFrame: target.scrollFrame(),
    programZoom: target.programZoom(),
    focusedPanel: target.focusedPanel(),
  };
}

export function createViewRestorer(target: ViewTarget) {
  let pendingView: ViewState | null = null;
  const place = (view: ViewState) => {
    target.scrubTo(view.playhead);
    target.setScrollFrame(view.scrollFrame);
  };
  return {
    restore(view: ViewState) {
      target.setTool(view.tool);
      target.setSnapping(view.snapping);
      target.setSegmentMode(view.segmentMode);
      target.setZoom(view.zoom);
      target.setProgramZoom(view.programZoom);
      target.setFocusedPanel(view.focusedPanel);
      if (target.durationFrames() >= 1) {
        pendingView = null;
        place(view);
      } else pendingView = view;
    },
    documentChanged() {
      if (!pendingView) return;
      const view = pendingView;
      pendingView = null;
      place(view);
    },
    pending: () => pendingView !== null,
  };
}
