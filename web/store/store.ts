// The editor store: one per window. It owns the edit session over the open
// sequence and every observable value the views read, and wires the media,
// playback, gesture and command layers to them.
//
// It is built in the order its parts need each other: the engines, the
// observable state and persistence (storeParts.ts), then the store's core
// members (coreMembers.ts); the media, sequence and export members are added
// over the core, and the commands and gestures last, over the finished store.
// A later part reaches an earlier member through the store object, so a
// member a window replaces (a pop-out panel forwards edits to the main
// window) takes effect there too.
import { batch, type Accessor } from "solid-js";
import type { Clip } from "../model";
import { makeDispatcher } from "../commands/dispatcher";
import { currentLabel } from "../platform/bridge";
import type { ClipReaders } from "./clipReaders";
import { commandContext, gestureDeps, type CommandParts, type CommandStore } from "./commandWiring";
import { createCoreMembers } from "./coreMembers";
import { createExportMembers } from "./exports";
import { createMediaMembers } from "./mediaMembers";
import type { Persistence } from "./persistence";
import { createSequenceMembers } from "./sequences";
import type { AudioEngine, MediaBytes, PcmCache, SourceManager } from "./ports";
import { createStoreParts } from "./storeParts";
import type { NleStore, NleStoreOptions } from "./types";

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

export function useWrenlyNleStore(options: NleStoreOptions = {}): NleStore {
  const assembled = createStoreParts(options);
  const { services, native, pool, session, doc, engines, resolver, remoteUrls, sources, pcm, derived, rotationOf } = assembled;
  const { document, panels, tools, bins, view, program, fitIfOverflow, source, sequenceList, persistence, preview, documentChanged } =
    assembled;
  const core = createCoreMembers(assembled);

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
