// The store's core members over its parts: editing and undo, selection and
// marks, panels, the program monitor and view, tools, the bin, sequences and
// saving. The media, sequence, export and command members are added over it.
import { removeStorage, writeStorage } from "../storage/storage";
import { batchEdit, type EditOp } from "../ops";
import type { EditResult } from "../model";
import type { CommandMembers } from "./commandWiring";
import type { ExportMembers } from "./exports";
import type { MediaMembers } from "./mediaMembers";
import { backupFolderKey } from "./persistence";
import type { SequenceMembers } from "./sequences";
import type { StoreParts } from "./storeParts";
import type { NleStore } from "./types";

/** The members the media, sequence and command parts are built over. */
export type CoreMembers = Omit<
  NleStore,
  keyof MediaMembers | keyof SequenceMembers | keyof ExportMembers | "restoreLocalProject" | CommandMembers
>;

export function createCoreMembers(parts: StoreParts): CoreMembers {
  const {
    session,
    pool,
    resolver,
    document,
    panels,
    tools,
    bins,
    view,
    program,
    engines,
    remoteUrls,
    native,
    sequenceList,
    persistence,
    preview,
    source,
    binding,
    activity,
    derived,
    documentChanged,
  } = parts;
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

  return core;
}
