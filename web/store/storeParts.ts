// The store's parts before its members: the pool and edit session, the
// engines, each part of the observable state, the monitors and persistence,
// and the step every document change runs.
import { batch } from "solid-js";
import { MediaPool, SequenceDoc } from "../model";
import { behaviorProfileById, effectiveBehavior } from "../commands/behavior";
import { EditSession } from "../ops";
import { createBins } from "./bins";
import { DEFAULT_SEQUENCE_SETTINGS } from "./defaults";
import { defaultStoreServices } from "./storeServices";
import { createDocumentState } from "./documentState";
import { createEngines, createMonitorActivity } from "./engines";
import { defaultLocalProjectStore } from "./localProject";
import { createPanelState } from "./panelState";
import { createPersistence } from "./persistence";
import { createPreviewDeliverable } from "./previewDeliverable";
import { createProgramMonitor } from "./programMonitor";
import { createBindingState } from "./projectBinding";
import { createSequenceList } from "./sequences";
import { createSourceMonitor } from "./sourceMonitor";
import { createToolState } from "./toolState";
import type { NleStoreOptions } from "./types";
import { createViewport } from "./viewport";
import { createWaitingDerived } from "./waitingDerived";

export function createStoreParts(options: NleStoreOptions) {
  const services = options.services ?? defaultStoreServices();
  const native = options.native ?? null;
  const localProject = options.localProject ?? defaultLocalProjectStore();

  // Pool and session.
  const pool = new MediaPool();
  const session = new EditSession(new SequenceDoc({ settings: DEFAULT_SEQUENCE_SETTINGS }), pool);
  const doc = () => session.doc;
  const docLength = () => session.doc.durationFrames();

  // Remote URLs, the resolver, the opener, frame sources limited to the
  // previewed format, sound and derived media.
  const preview = createPreviewDeliverable(doc);
  const activity = createMonitorActivity();
  const engines = createEngines(services, native, preview.size, activity);
  const { resolver, remoteUrls, sources, pcm, derived } = engines;
  const rotationOf = (mediaId: string) => resolver.get(mediaId)?.record.asset.rotation ?? 0;

  // The observable state, each part with its own.
  const document = createDocumentState(session);
  const panels = createPanelState(session, services.defaultTimelinePrefs());
  const tools = createToolState(
    session,
    services.behaviorProfileById ?? behaviorProfileById,
    services.effectiveBehavior ?? effectiveBehavior,
  );
  const bins = createBins(resolver);
  const view = createViewport();
  const scrubAudio = () => panels.timelinePrefs().scrubAudio;
  const program = createProgramMonitor({
    doc,
    pool,
    sources,
    audio: engines.programAudio,
    createMonitorPlayer: (deps) => services.createMonitorPlayer(deps),
    rotationOf,
    deliverable: preview.deliverable,
    scrubAudio,
    keepVisible: view.keepVisible,
  });
  activity.watch(program.playing);
  const fitIfOverflow = () => view.fitIfOverflow(docLength());

  // The source monitor and persistence (the export runner comes with the exports).
  const waiting = createWaitingDerived({ pool, derived, doc });
  const source = createSourceMonitor({
    resolver,
    pool,
    sources,
    audio: engines.sourceAudio,
    createMonitorPlayer: (deps) => services.createMonitorPlayer(deps),
    scrubAudio,
    setFocusedPanel: panels.setFocusedPanel,
    requestWaitingDerived: waiting.request,
  });
  activity.watch(source.playing);
  const binding = createBindingState();
  const sequenceList = createSequenceList(binding.current);
  const persistence = createPersistence({
    session,
    pool,
    resolver,
    derived,
    pcm,
    remoteUrls,
    localProject,
    playhead: program.playhead,
    targetTracks: panels.targetTracks,
    setTargetTracks: panels.setTargetTracks,
    binFolders: bins.binFolders,
    setBinFolders: bins.setBinFolders,
    syncBin: bins.syncBin,
    binding,
    sequenceList,
    waiting,
    setBackupFolderId: bins.setBackupFolderId,
    setFootageTables: bins.setFootageTables,
    sourceAssetId: source.assetId,
    probe: (bytes) => (services.probeMedia ? services.probeMedia(bytes) : Promise.reject(new Error("media cannot be probed here"))),
    restoreLoads: options.restoreLoads ?? { derived: true, sound: true },
    afterRestore: (frame) => {
      batch(() => {
        document.follow();
        program.placePlayhead(frame);
      });
      document.clipReaders.updateAll();
      program.redraw();
      program.seek(frame);
    },
    mediaReadable: () => {
      program.redraw();
      source.redraw();
    },
    eventTarget: typeof window !== "undefined" && typeof window.addEventListener === "function" ? window : null,
  });

  function documentChanged(changed?: readonly string[]): void {
    document.changed(changed);
    program.redraw();
    sequenceList.showActiveLength(persistence.activeSequenceId(), docLength());
    persistence.scheduleAutosave();
    persistence.scheduleLocalSave();
    waiting.requestUsed();
  }

  return {
    services,
    native,
    localProject,
    pool,
    session,
    doc,
    docLength,
    preview,
    activity,
    engines,
    resolver,
    remoteUrls,
    sources,
    pcm,
    derived,
    rotationOf,
    document,
    panels,
    tools,
    bins,
    view,
    scrubAudio,
    program,
    fitIfOverflow,
    waiting,
    source,
    binding,
    sequenceList,
    persistence,
    documentChanged,
  };
}

export type StoreParts = ReturnType<typeof createStoreParts>;
