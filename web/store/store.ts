// The editor store: one per window. It owns the edit session over the open
// sequence and every observable value the views read, and wires the media,
// playback, gesture and command layers to them.
//
// It is built in the order its parts need each other: the engines, the
// observable state, persistence, then the store's core members; the media,
// sequence and export members are added over the core, and the commands and
// gestures last, over the finished store. A later part reaches an earlier
// member through the store object, so a member a window replaces (a pop-out
// panel forwards edits to the main window) takes effect there too.
import { batch, type Accessor } from "solid-js";
import { MediaPool, SequenceDoc, type Clip, type EditResult } from "../model";
import { behaviorProfileById, effectiveBehavior } from "../commands/behavior";
import { makeDispatcher } from "../commands/dispatcher";
import { EditSession, batchEdit, type EditOp } from "../ops";
import { currentLabel } from "../platform/bridge";
import { removeStorage, writeStorage } from "../storage/storage";
import { createBins } from "./bins";
import type { ClipReaders } from "./clipReaders";
import { commandContext, gestureDeps, type CommandMembers, type CommandParts, type CommandStore } from "./commandWiring";
import { DEFAULT_SEQUENCE_SETTINGS } from "./defaults";
import { defaultStoreServices } from "./storeServices";
import { createDocumentState } from "./documentState";
import { createEngines, createMonitorActivity } from "./engines";
import { createExportMembers, type ExportMembers } from "./exports";
import { defaultLocalProjectStore } from "./localProject";
import { createMediaMembers, type MediaMembers } from "./mediaMembers";
import { createPanelState } from "./panelState";
import { backupFolderKey, createPersistence, type Persistence } from "./persistence";
import { createPreviewDeliverable } from "./previewDeliverable";
import { createProgramMonitor } from "./programMonitor";
import { createBindingState } from "./projectBinding";
import { createSequenceList, createSequenceMembers, type SequenceMembers } from "./sequences";
import type { AudioEngine, MediaBytes, PcmCache, SourceManager } from "./ports";
import { createSourceMonitor } from "./sourceMonitor";
import { createToolState } from "./toolState";
import type { NleStore, NleStoreOptions } from "./types";
import { createViewport } from "./viewport";
import { createWaitingDerived } from "./waitingDerived";

/** What the store's later modules (imports, sequences) reach besides its members. */
export interface StoreInternals {
  persistence: Persistence;
  remoteUrls: Map<string, string>;
  clipReaders: ClipReaders;
  /** Runs the document-changed step. */
  documentChanged(changed?: readonly string[]): void;
  /** The bin follows the resolver's list. */
  syncBin(): void;
  setImporting(on: boolean): void;
  /** Resolves a media id without asking the user and answers its bytes. */
  open(mediaId: string): Promise<MediaBytes>;
  pcm: PcmCache;
  sources: SourceManager;
  sourceAudio: AudioEngine;
}

const internals = new WeakMap<NleStore, StoreInternals>();

export function storeInternals(store: NleStore): StoreInternals {
  const found = internals.get(store);
  if (!found) throw new Error("not an editor store");
  return found;
}

/** An observable clip record; it changes only when an edit touched that clip. */
export function clipReader(store: NleStore, clipId: string): Accessor<Clip | null> {
  return storeInternals(store).clipReaders.reader(clipId);
}

/** The members the media, sequence and command parts are built over. */
type CoreMembers = Omit<
  NleStore,
  keyof MediaMembers | keyof SequenceMembers | keyof ExportMembers | "restoreLocalProject" | CommandMembers
>;

export function useWrenlyNleStore(options: NleStoreOptions = {}): NleStore {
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

  let disposed = false;
  const core: CoreMembers = {
    session,
    pool,
    resolver,
    docVersion: document.docVersion,
    runOps(ops: EditOp[], opts: { coalesce?: boolean } = {}): EditResult {
      const result = session.applyEdit(batchEdit(pool, ops), { coalesce: opts.coalesce === true });
      if (result.ok) documentChanged(result.changed);
      return result;
    },
    undo() {
      if (session.undo()) documentChanged();
    },
    redo() {
      if (session.redo()) documentChanged();
    },
    readOnly: tools.readOnly,
    dispose() {
      // The root may unmount twice (hot reload); engines close only once.
      if (disposed) return;
      disposed = true;
      activity.close();
      persistence.dispose();
      program.dispose();
      source.dispose();
      engines.dispose();
    },

    selection: document.selection,
    applySelection: document.applySelection,
    marks: document.marks,
    applyMarks(change) {
      const current = session.doc.marks;
      const inFrame = change.inFrame !== undefined ? change.inFrame : current.inFrame;
      const outFrame = change.outFrame !== undefined ? change.outFrame : current.outFrame;
      if (inFrame === current.inFrame && outFrame === current.outFrame) return;
      core.runOps([{ name: "set_marks", args: { inFrame, outFrame } }]);
    },
    focusedPanel: panels.focusedPanel,
    setFocusedPanel: panels.setFocusedPanel,
    editingMarkerId: panels.editingMarkerId,
    setEditingMarker: panels.setEditingMarker,
    clipboard: panels.clipboard,
    targetTracks: panels.targetTracks,
    toggleTargetTrack(trackId) {
      if (panels.toggleTargetTrack(trackId)) persistence.scheduleLocalSave();
    },
    accent: panels.accent,
    setAccent: panels.setAccent,
    timelinePrefs: panels.timelinePrefs,
    setTimelinePrefs: panels.setTimelinePrefs,

    playhead: program.playhead,
    scrubTo(frame) {
      if (program.scrubTo(frame)) persistence.scheduleLocalSave();
    },
    playing: program.playing,
    togglePlay: () => program.togglePlay(() => core.scrubTo(0)),
    shuttle: program.shuttle,
    zoom: view.zoom,
    setZoom: view.setZoom,
    scrollFrame: view.scrollFrame,
    setScrollFrame: view.setScrollFrame,
    setViewportWidth: view.setViewportWidth,
    attachCanvas: program.attachCanvas,
    detachCanvas: program.detachCanvas,

    tool: tools.tool,
    setTool: tools.setTool,
    snapping: tools.snapping,
    setSnapping: tools.setSnapping,
    profile: tools.profile,
    setProfile: tools.setProfile,
    segmentMode: tools.segmentMode,
    setSegmentMode: tools.setSegmentMode,
    gestureVersion: tools.gestureVersion,
    bumpGesture: tools.bumpGesture,
    derived,

    bin: bins.bin,
    mediaUrls: () => {
      engines.mediaUrlsVersion();
      return Object.fromEntries(remoteUrls);
    },
    adoptMediaUrls(urls) {
      for (const [id, url] of Object.entries(urls)) if (typeof url === "string" && url !== "") remoteUrls.set(id, url);
    },
    importing: bins.importing,
    hasNativePlatform: native !== null,
    native,
    selectedBinId: bins.selectedBinId,
    selectBinAsset: bins.selectBinAsset,
    binFolders: bins.binFolders,
    updateBinFolders(state) {
      bins.setBinFolders(state);
      persistence.scheduleLocalSave();
      persistence.keepBoundBin();
      persistence.scheduleBinSave();
    },
    footageRank: bins.footageRank,
    footageSlate: bins.footageSlate,
    backupFolderId: bins.backupFolderId,
    setBackupFolderId(id) {
      bins.setBackupFolderId(id);
      const bound = binding.current();
      if (!bound) return;
      if (id) writeStorage(backupFolderKey(bound.projectId), id);
      else removeStorage(backupFolderKey(bound.projectId));
    },

    sequences: sequenceList.sequences,
    refreshSequences: sequenceList.refreshSequences,
    activeSequenceId: persistence.activeSequenceId,
    deliverables: () => session.doc.deliverables,
    previewDeliverableId: preview.previewDeliverableId,
    setPreviewDeliverableId(id) {
      preview.setPreviewDeliverableId(id);
      program.redraw();
    },
    previewFormat: preview.previewFormat,

    saveLocalNow: () => persistence.saveLocalNow(),
    bindPersistence: (o) => persistence.bindPersistence(o),
    unbindPersistence: () => persistence.unbindPersistence(),
    saveStatus: persistence.saveStatus,
    saveNow: () => persistence.saveNow(),
    settleSaves: () => persistence.settleSaves(),
    refreshMediaUrls: () => persistence.refreshMediaUrls(),
    refreshProjectFootage: (o) => persistence.refreshProjectFootage(o),

    source,
    sourceAssetId: source.assetId,
  };

  // Imports, placement, bin edits and backups, over the core.
  const withMedia = Object.assign(
    core,
    createMediaMembers({
      native,
      resolver,
      pool,
      derived,
      pcm,
      persistence,
      source,
      doc,
      readOnly: () => session.readOnly,
      runOps: (ops) => core.runOps(ops),
      syncBin: bins.syncBin,
      setImporting: bins.setImporting,
      binFolders: bins.binFolders,
      setBinFolders: bins.setBinFolders,
      selectedBinId: bins.selectedBinId,
      selectBinAsset: (id) => core.selectBinAsset(id),
      isProjectTake: (id) => bins.footageRank(id) !== undefined,
      backupFolderId: bins.backupFolderId,
      fitIfOverflow,
      redrawProgram: program.redraw,
      videoDecodeIssue: services.videoDecodeIssue ? (bytes) => services.videoDecodeIssue!(bytes) : undefined,
      rescues: () => !currentLabel().startsWith("panel-"),
    }),
  );

  // The bound project's sequences, the exports and the restore, which rescues what it restored.
  const withSequences = Object.assign(
    withMedia,
    createSequenceMembers({
      session,
      native,
      pool,
      resolver,
      derived,
      persistence,
      remoteUrls,
      list: sequenceList,
      syncBin: bins.syncBin,
      setTargetTracks: panels.setTargetTracks,
      scrubTo: (frame) => core.scrubTo(frame),
      documentChanged,
      addToEditor: (record) => {
        const media = record.asset.media;
        pool.add({ id: record.assetId, info: media, ptsTable: record.asset.ptsTable ?? null });
        derived.request(record.assetId, media);
        if (media.hasAudio) void pcm.load(record.assetId);
      },
    }),
    createExportMembers({
      doc,
      pool,
      pcm,
      native,
      sequenceName: () => {
        const id = persistence.activeSequenceId();
        return sequenceList.sequences().find((s) => s.id === id)?.name ?? null;
      },
      previewDeliverableId: preview.previewDeliverableId,
      playhead: program.playhead,
      rotationOf,
      createSourceManager: (deps, o) => services.createSourceManager(deps, o),
      open: engines.open,
      renderers: services.exportRenderers,
    }),
    {
      restoreLocalProject: () =>
        persistence.restoreLocalProject(async (assetId) => {
          const entry = resolver.get(assetId);
          if (entry) await withMedia.rescueUndecodable(entry);
        }),
    },
  );

  // The dispatcher and the gestures, over the finished store.
  const finished: CommandStore = withSequences;
  const parts: CommandParts = {
    doc,
    playRate: program.playRate,
    viewportWidth: view.viewportWidth,
    fitIfOverflow,
    setSelection: document.setSelection,
    setClipboard: panels.setClipboard,
    setTargetTracks: panels.setTargetTracks,
    putTool: tools.putTool,
    putSegmentMode: tools.putSegmentMode,
    behavior: tools.behavior,
    trackHeights: () => panels.timelinePrefs().trackHeights,
    dispatched: () => persistence.scheduleLocalSave(),
    readOnly: () => session.readOnly,
  };
  const store: NleStore = Object.assign(withSequences, {
    dispatch: (services.makeDispatcher ?? makeDispatcher)(commandContext(finished, parts)),
    gestures: services.createGestures(gestureDeps(finished, parts)),
    activeDoc: () => store.gestures.previewDoc() ?? session.doc,
    setReadOnly(on: boolean) {
      if (session.readOnly === on) return;
      session.setReadOnly(on);
      batch(() => {
        tools.showReadOnly(on);
        if (on) panels.setEditingMarker(null);
      });
      if (on) {
        store.gestures.cancel();
        tools.bumpGesture();
      }
    },
  });

  internals.set(store, {
    persistence,
    remoteUrls,
    clipReaders: document.clipReaders,
    documentChanged,
    syncBin: bins.syncBin,
    setImporting: bins.setImporting,
    open: engines.open,
    pcm,
    sources,
    sourceAudio: engines.sourceAudio,
  });
  return store;
}
