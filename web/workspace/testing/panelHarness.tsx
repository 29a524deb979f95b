// Renders one panel over a small fixed project, for the reference pictures
// taken in Chromium. Built into one script at test time.
import { createSignal, type JSX } from "solid-js";
import { render } from "solid-js/web";
import { KeymapEditor } from "../settings/KeymapEditor";
import { storeInternals, type NleStore } from "../../store";
import { makeStore } from "../../store/testing/storeFixture";
import { defaultTimelinePrefs } from "../../timeline/prefs";
import { TransportControls } from "../../timeline/TransportControls";
import { accentCssVariables } from "../../model/accents";
import { addBinFolder, emptyBinState } from "../../model/binState";
import type { PanelState } from "../layout/layout";
import { BackupDialog } from "../bin/BackupDialog";
import { BinPanel } from "../bin/BinPanel";
import { ColorInspector } from "../inspectors/ColorInspector";
import { DeliverablesPanel } from "../inspectors/DeliverablesPanel";
import { FloatingPanel } from "../layout/FloatingPanel";
import { KeyframeEditor } from "../inspectors/KeyframeEditor";
import { MarkerEditor } from "../markers/MarkerEditor";
import { MarkersPanel } from "../markers/MarkersPanel";
import { ProjectSwitcher } from "../header/ProjectSwitcher";
import { SequenceSwitcher } from "../header/SequenceSwitcher";
import { SettingsDialog } from "../settings/SettingsDialog";
import { TransformInspector } from "../inspectors/TransformInspector";
import { ViewerOverlay } from "../inspectors/ViewerOverlay";
import { binRecord, fillBin } from "./binFixture";
import "../../styles/app.css";

function fixedProject(): { store: NleStore; world: ReturnType<typeof makeStore>["world"] } {
  const { store, world } = makeStore({ timeline: "V1: A0-96 B96-192; V2: T24-72; A1: a0-96 b96-192" });
  store.runOps([{ name: "set_clip_color", args: { clipId: "A", grade: { exposure: 0.4, saturation: 1.2, temperature: 12 } } }]);
  store.runOps([
    { name: "set_clip_transform", args: { clipId: "T", transform: { scaleX: 0.4, scaleY: 0.4, positionX: 0.45, positionY: 0.3 } } },
  ]);
  store.runOps([{ name: "set_keyframe", args: { clipId: "A", channel: "opacity", offset: 0, value: 0.2 } }]);
  store.runOps([{ name: "set_keyframe", args: { clipId: "A", channel: "opacity", offset: 36, value: 1 } }]);
  store.runOps([{ name: "add_marker", args: { frame: 24, label: "Open on the harbour" } }]);
  store.runOps([{ name: "add_marker", args: { frame: 60, color: "#36CFC9" } }]);
  store.runOps([{ name: "add_marker", args: { frame: 130, label: "Music in", color: "#FF7A45" } }]);
  store.runOps([{ name: "add_deliverable", args: { name: "Vertical 9:16", width: 1080, height: 1920, fit: "crop" } }]);
  store.runOps([
    {
      name: "add_deliverable",
      args: { name: "WAV 48k/24", kind: "audio", audio: { format: "wav", sampleRate: 48000, channels: 2, bitDepth: 24 } },
    },
  ]);
  store.applySelection(["A"]);
  store.scrubTo(30);
  fillBin(store, world.resolver(), [
    binRecord("a1", { label: "Harbour wide", labelColor: "cerulean" }),
    binRecord("a2", { label: "Interview — Maya", labelColor: "rose" }),
    binRecord("a3", { label: "Gulls close-up" }),
    binRecord("a4", { label: "Night market", projectMediaId: "pm1" }),
  ]);
  let bins = addBinFolder(emptyBinState(), "f1", "Interviews");
  bins = addBinFolder(bins, "f2", "B-roll");
  store.updateBinFolders({ ...bins, assignments: { a2: "f1", a3: "f2" } });
  storeInternals(store).syncBin();
  return { store, world };
}

let size = { width: 0, height: 0 };
const frame = (width: number, height: number, child: () => JSX.Element) => {
  size = { width, height };
  return (
    <div
      id="shot"
      class="dark overflow-hidden bg-[#111114]"
      style={{ width: `${width}px`, height: `${height}px`, ...accentCssVariables("#FB702C") }}
    >
      {child()}
    </div>
  );
};

const noop = () => {};

const panels: Record<string, (store: NleStore) => JSX.Element> = {
  inspector: (store) =>
    frame(300, 760, () => (
      <div class="flex flex-col gap-1.5 p-1.5">
        <ColorInspector store={store} />
        <TransformInspector store={store} />
        <KeyframeEditor store={store} />
      </div>
    )),
  markers: (store) =>
    frame(300, 170, () => (
      <div class="p-1.5">
        <MarkersPanel store={store} hintFor={() => "M"} />
      </div>
    )),
  "marker-editor": (store) => {
    store.setEditingMarker(store.session.doc.markers[0].id);
    return frame(420, 260, () => <MarkerEditor store={store} />);
  },
  deliverables: (store) => {
    store.setPreviewDeliverableId(store.session.doc.deliverables[0].id);
    store.runOps([
      { name: "set_deliverable_override", args: { deliverableId: store.session.doc.deliverables[0].id, clipId: "A", opacity: 0.8 } },
    ]);
    return frame(300, 360, () => <DeliverablesPanel store={store} />);
  },
  bin: (store) => {
    store.selectBinAsset("a1");
    return frame(380, 300, () => (
      <BinPanel
        store={store}
        onImport={noop}
        onSelect={(id) => store.selectBinAsset(id)}
        onOpenSource={noop}
        applyFolders={(s) => store.updateBinFolders(s)}
        renameAsset={noop}
        setLabelColor={noop}
        removeAssets={noop}
        onBackup={noop}
      />
    ));
  },
  keymap: () => {
    const [overrides, setOverrides] = createSignal({ premiere: { "timeline:mark-in": [{ key: "K", shift: true }] } });
    return frame(460, 420, () => (
      <div class="p-2">
        <KeymapEditor keymap={() => "premiere"} overrides={overrides} setOverrides={setOverrides} />
      </div>
    ));
  },
  settings: () => {
    const [toolbar, setToolbar] = createSignal({ showIcons: true, showLabels: true, showKeys: false, hidden: ["assistant"] });
    return frame(700, 500, () => (
      <SettingsDialog
        open={() => true}
        onClose={noop}
        activePreset={() => "premiere"}
        onSelectPreset={noop}
        accent={() => "#FB702C"}
        onSelectAccent={noop}
        timelinePrefs={() => defaultTimelinePrefs()}
        onSetTimelinePrefs={noop}
        toolbarPrefs={toolbar}
        setToolbarPrefs={setToolbar}
        layouts={{
          list: () => [{ id: "default", name: "Default" }],
          active: () => "default",
          onSwitch: noop,
          onCreate: noop,
          onRename: noop,
          onRemove: noop,
        }}
        onSaveLayout={noop}
        onLoadLayout={noop}
        onResetLayout={noop}
        keybindings={{ keymap: () => "premiere", overrides: () => ({}), setOverrides: noop }}
        extraTabs={[{ id: "account", label: "Account", render: () => <p>Account</p> }]}
      />
    ));
  },
  // A panel frame whose pop-out takes the browser's pop-up; the test drives it through `popupProbe`.
  popup: () => {
    const [state, setState] = createSignal<PanelState>({ mode: "docked", x: 80, y: 96, open: true });
    const [title, setTitle] = createSignal("Assistant");
    const probe = { clicks: 0, keys: [] as string[], setTitle, mode: () => state().mode };
    (window as unknown as { popupProbe: typeof probe }).popupProbe = probe;
    return frame(400, 200, () => (
      <FloatingPanel
        id="assistant"
        title={title()}
        state={state()}
        setState={(patch) => setState((s) => ({ ...s, ...patch }))}
        render={() => (
          <button type="button" onClick={() => probe.clicks++}>
            Send
          </button>
        )}
        onWindowKeyDown={(e) => probe.keys.push(e.key)}
        accent="#FB702C"
        closable
      />
    ));
  },
  // The backup dialog opened over the settings dialog.
  stacking: (store) => (
    <>
      {panels.settings(store)}
      <BackupDialog projectId="p1" clipCount={2} current={null} accent="#FB702C" onCancel={noop} onChoose={noop} />
    </>
  ),
  switchers: (store) => {
    const summary = (id: string, name: string, durationFrames: number) => ({
      id,
      name,
      docRevision: 1,
      frameRateNum: 24,
      frameRateDen: 1,
      durationFrames,
      updatedAt: "",
    });
    Object.assign(store, {
      sequences: () => [summary("s1", "Assembly", 7200), summary("s2", "Trailer — v3", 1440)],
      activeSequenceId: () => "s1",
    });
    return frame(420, 260, () => (
      <div class="flex gap-2 p-2">
        <ProjectSwitcher binding={{ projects: () => [{ id: "p1", title: "Harbour Lights" }], current: () => "p1", select: noop }} />
        <SequenceSwitcher store={store} />
      </div>
    ));
  },
  transport: () =>
    frame(520, 100, () => (
      <div class="flex flex-col gap-2 p-2">
        {[true, false].map((compact) => (
          <div data-compact={String(compact)}>
            <TransportControls
              compact={compact}
              playing={false}
              frame={30}
              frameRate={{ num: 24, den: 1 }}
              dropFrame={false}
              onHome={noop}
              onEnd={noop}
              onShuttle={noop}
              onStep={noop}
              onTogglePlay={noop}
              onJump={noop}
            />
          </div>
        ))}
      </div>
    )),
  overlay: (store) => {
    store.applySelection(["T"]);
    let canvas: HTMLDivElement | undefined;
    return frame(400, 225, () => (
      <div class="relative h-full w-full">
        <div ref={canvas} class="absolute inset-0 bg-[#2a3340]" />
        <ViewerOverlay store={store} canvas={() => canvas} />
      </div>
    ));
  },
};

/** Renders the panel and answers its picture's size, which the window is given. */
export function mount(name: string): { width: number; height: number } {
  const { store } = fixedProject();
  const root = document.getElementById("root") ?? document.body.appendChild(document.createElement("div"));
  root.id = "root";
  render(() => panels[name](store), root);
  return size;
}

export const PANEL_NAMES = Object.keys(panels);
