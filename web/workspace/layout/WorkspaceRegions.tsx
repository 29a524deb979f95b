// The docked panels' regions: the bin, the monitors, the inspector and the
// assistant in the main row, the timeline and the deliverables below, with a
// splitter between each two.
import { Show, type Accessor, type JSX } from "solid-js";
import type { PanelId, PanelSizes } from "./layout";
import { Splitter } from "./Splitter";

export interface WorkspaceRegionsProps {
  sizes: Accessor<PanelSizes>;
  docked: (id: PanelId) => boolean;
  sourceOpen: Accessor<boolean>;
  assistant: Accessor<boolean>;
  /** The panel's frame, placed in its region. */
  frame: (id: PanelId) => JSX.Element;
  resize: (change: Partial<PanelSizes>) => void;
  endResize: () => void;
  onBottomMouseDown: () => void;
}

export function WorkspaceRegions(props: WorkspaceRegionsProps) {
  let monitorRow: HTMLDivElement | undefined;
  return (
    <>
      {/* Main row */}
      <div class="flex min-h-[240px] flex-1 gap-0">
        <Show when={props.docked("bin")}>
          <div class="flex min-h-0 shrink-0" style={{ width: `${props.sizes().binWidth}px` }} data-region="bin">
            {props.frame("bin")}
          </div>
          <Splitter
            direction="col"
            testId="split-bin"
            onDrag={(d) => props.resize({ binWidth: props.sizes().binWidth + d })}
            onDone={props.endResize}
          />
        </Show>
        <div ref={monitorRow} class="flex min-h-0 min-w-0 flex-1" data-region="monitors">
          <Show when={props.sourceOpen() && props.docked("source")}>
            <div
              class="flex min-h-0 min-w-0"
              style={{ "flex-grow": Math.round(props.sizes().monitorSplit * 1000), "flex-basis": "0" }}
              data-region="source"
            >
              {props.frame("source")}
            </div>
          </Show>
          <Show when={props.sourceOpen() && props.docked("source") && props.docked("program")}>
            <Splitter
              direction="col"
              testId="split-monitors"
              onDrag={(d) => props.resize({ monitorSplit: props.sizes().monitorSplit + d / Math.max(1, monitorRow?.clientWidth ?? 1) })}
              onDone={props.endResize}
            />
          </Show>
          <Show when={props.docked("program")}>
            <div
              class="flex min-h-0 min-w-0"
              style={{
                "flex-grow": props.sourceOpen() && props.docked("source") ? Math.round((1 - props.sizes().monitorSplit) * 1000) : 1,
                "flex-basis": "0",
              }}
              data-region="program"
            >
              {props.frame("program")}
            </div>
          </Show>
        </div>
        <Show when={props.docked("color")}>
          <Splitter
            direction="col"
            testId="split-inspector"
            onDrag={(d) => props.resize({ inspectorWidth: props.sizes().inspectorWidth - d })}
            onDone={props.endResize}
          />
          <div class="flex min-h-0 shrink-0 overflow-y-auto" style={{ width: `${props.sizes().inspectorWidth}px` }} data-region="color">
            {props.frame("color")}
          </div>
        </Show>
        <Show when={props.assistant() && props.docked("assistant")}>
          <Splitter
            direction="col"
            testId="split-assistant"
            onDrag={(d) => props.resize({ assistantWidth: props.sizes().assistantWidth - d })}
            onDone={props.endResize}
          />
          <div class="flex min-h-0 shrink-0" style={{ width: `${props.sizes().assistantWidth}px` }} data-region="assistant">
            {props.frame("assistant")}
          </div>
        </Show>
      </div>

      {/* Bottom row */}
      <Show when={props.docked("timeline")}>
        <Splitter
          direction="row"
          testId="split-timeline"
          onDrag={(d) => props.resize({ timelineHeight: props.sizes().timelineHeight - d })}
          onDone={props.endResize}
        />
      </Show>
      <div
        class="flex min-h-0 shrink-0"
        style={props.docked("timeline") ? { height: `${props.sizes().timelineHeight}px` } : undefined}
        data-region="bottom"
        onMouseDown={props.onBottomMouseDown}
      >
        <Show when={props.docked("timeline")}>
          <div class="flex min-h-0 min-w-0 flex-1" data-region="timeline">
            {props.frame("timeline")}
          </div>
        </Show>
        <Show when={props.docked("deliverables")}>
          <Splitter
            direction="col"
            testId="split-deliverables"
            onDrag={(d) => props.resize({ deliverablesWidth: props.sizes().deliverablesWidth - d })}
            onDone={props.endResize}
          />
          <div class="flex min-h-0 shrink-0" style={{ width: `${props.sizes().deliverablesWidth}px` }} data-region="deliverables">
            {props.frame("deliverables")}
          </div>
        </Show>
      </div>
    </>
  );
}
