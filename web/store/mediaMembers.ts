// The store's members that bring media in and organise it, one unit each:
// imports of native paths and browser files (imports.ts), the rescue of video
// the webview cannot decode (rescue.ts), reconnecting a missing file
// (relink.ts), placement on the timeline (placement.ts), the bin's edits
// (binEdits.ts) and backup uploads to the bound project (backups.ts).
import type { Accessor } from "solid-js";
import type { EditResult, MediaPool, SequenceDoc } from "../model";
import type { EditOp } from "../ops";
import type { BinState } from "../model/binState";
import { createBackups, type UploadEntry } from "./backups";
import { createBinEdits } from "./binEdits";
import { createImports } from "./imports";
import type { Persistence } from "./persistence";
import { createPlacement } from "./assetToTimeline";
import { createRelink } from "./relink";
import { createRescue, type RescueResult } from "./rescue";
import type { AssetRecord, DerivedStore, MediaBytes, MediaResolver, NativeAdapter, PcmCache, ResolverEntry } from "./ports";
import type { SourceMonitor } from "./sourceMonitor";

export type { RescueResult } from "./rescue";
export type { UploadEntry } from "./backups";

export interface MediaMembers {
  importFiles(files: unknown[]): Promise<void>;
  importPaths(paths: string[]): Promise<void>;
  pickAndImport(): Promise<void>;
  pickAndImportLocal(): Promise<boolean>;
  reconnectAsset(assetId: string): Promise<void>;
  placeInTimeline(assetId: string, options?: { trackId?: string; recStart?: number }): { recStart: number; recDur: number } | null;
  appendToTimeline(assetId: string): void;
  rescueUndecodable(entry: ResolverEntry): Promise<RescueResult>;
  renameBinAsset(assetId: string, label: string): void;
  setBinLabelColor(assetIds: string[], colorId: string | null): void;
  binLabelColorOf(assetId: string): string | null;
  removeBinAssets(assetIds: string[]): void;
  uploads: Accessor<UploadEntry[]>;
  backupToProject(assetIds: string[], folderId: string | null): Promise<void>;
  posterFor(assetId: string): string | null;
  matchClipToSource(clipId: string): void;
}

export interface MediaHost {
  native: NativeAdapter | null;
  resolver: MediaResolver;
  pool: MediaPool;
  derived: DerivedStore;
  pcm: PcmCache;
  persistence: Persistence;
  source: SourceMonitor;
  doc(): SequenceDoc;
  readOnly(): boolean;
  runOps(ops: EditOp[]): EditResult;
  syncBin(): void;
  setImporting(on: boolean): void;
  binFolders(): BinState;
  setBinFolders(state: BinState): void;
  selectedBinId(): string | null;
  selectBinAsset(id: string | null): void;
  isProjectTake(assetId: string): boolean;
  backupFolderId(): string | null;
  fitIfOverflow(): void;
  redrawProgram(): void;
  /** The webview's verdict on a native file's video; null when it decodes (or cannot say). */
  videoDecodeIssue?(source: MediaBytes): Promise<string | null>;
  /** Whether this window runs the rescue (pop-out windows leave it to the main one). */
  rescues(): boolean;
}

export function createMediaMembers(host: MediaHost): MediaMembers {
  const { native, resolver, pool, persistence, source } = host;
  const syncBin = () => host.syncBin();
  // A change of the bin: the local snapshot while unbound; this machine's record of the bound project's bin at once.
  const scheduleLocalSave = () => {
    persistence.scheduleLocalSave();
    persistence.keepBoundBin();
  };

  /** Pool, derived media and sound of a new or reconnected asset. */
  function addToEditor(record: AssetRecord): void {
    const media = record.asset.media;
    persistence.noteImported([record.assetId]);
    pool.add({ id: record.assetId, info: media, ptsTable: record.asset.ptsTable ?? null });
    host.derived.request(record.assetId, media);
    if (media.hasAudio) void host.pcm.load(record.assetId);
  }

  const binEdits = createBinEdits({
    resolver,
    pool,
    doc: host.doc,
    source,
    binFolders: host.binFolders,
    setBinFolders: host.setBinFolders,
    selectedBinId: host.selectedBinId,
    selectBinAsset: host.selectBinAsset,
    isProjectTake: host.isProjectTake,
    syncBin,
    scheduleLocalSave,
    scheduleBinSave: () => persistence.scheduleBinSave(),
  });
  const rescue = createRescue({
    native,
    resolver,
    videoDecodeIssue: host.videoDecodeIssue,
    rescues: () => host.rescues(),
    removeBinAssets: binEdits.removeBinAssets,
    addToEditor,
    syncBin,
    scheduleLocalSave,
  });
  const backups = createBackups({
    native,
    resolver,
    pool,
    derived: host.derived,
    doc: host.doc,
    readOnly: host.readOnly,
    runOps: host.runOps,
    binding: () => persistence.binding(),
    backupFolderId: host.backupFolderId,
    syncBin,
    scheduleLocalSave,
  });
  const imports = createImports({
    native,
    resolver,
    rescueUndecodable: rescue.rescueUndecodable,
    addToEditor,
    setImporting: host.setImporting,
    syncBin,
    scheduleLocalSave,
    imported: backups.backupImported,
  });
  const relink = createRelink({
    resolver,
    native,
    doc: host.doc,
    runOps: host.runOps,
    addToEditor,
    syncBin,
    redrawProgram: host.redrawProgram,
    scheduleLocalSave,
  });
  const placement = createPlacement({
    resolver,
    pool,
    source,
    doc: host.doc,
    readOnly: host.readOnly,
    runOps: host.runOps,
    fitIfOverflow: host.fitIfOverflow,
  });

  return {
    ...imports,
    ...rescue,
    ...relink,
    ...placement,
    ...binEdits,
    uploads: backups.uploads,
    backupToProject: backups.backupToProject,
    posterFor: backups.posterFor,
  };
}
