// The timeline panel: track headers and canvas side by side, scrolling
// vertically together so the header rows stay level with their lanes.
import type { NleStore } from "../store/types";
import { TimelineCanvas } from "./TimelineCanvas";
import { TrackHeaders } from "./TrackHeaders";

export function TimelinePanel(props: { store: NleStore }) {
  return (
    <div class="flex h-full w-full items-start overflow-x-hidden overflow-y-auto bg-[#111114]" data-testid="timeline-panel">
      <TrackHeaders store={props.store} />
      <div class="min-w-0 flex-1">
        <TimelineCanvas store={props.store} />
      </div>
    </div>
  );
}
