// Store members that arrive with the import, source-monitor and export
// modules. The workspace reads them through this view and leaves out what a
// build does not have yet.
import type { Accessor } from "solid-js";
import type { NleStore } from "../store/types";
import type { SequenceDoc, Marks } from "../model";
import type { ExportProgress } from "../export/runExport";
export type { ExportProgress };

export interface SourceMonitorMembers {
  assetId: Accessor<string | null>;
  label: Accessor<string>;
  doc: Accessor<SequenceDoc | null>;
  playhead: Accessor<number>;
  playing: Accessor<boolean>;
  marks: Accessor<Marks>;
  close: () => void;
  attachCanvas: (canvas: unknown) => void;
  scrubTo: (frame: number) => void;
  togglePlay: () => void;
  shuttle: (rate: number) => void;
  open: (assetId: string) => void;
}

export interface StoreExtras {
  exporting: Accessor<ExportProgress | null>;
  cancelExport: () => void;
  exportStillFrames: (options?: { frames?: number[]; labels?: string[] }) => void;
  exportMovie: (options?: { deliverableId?: string | null }) => Promise<void> | void;
  pickAndImport: () => Promise<void> | void;
  pickAndImportLocal: () => Promise<boolean> | boolean;
  importFiles: (files: File[]) => Promise<void> | void;
  importPaths: (paths: string[]) => Promise<void> | void;
  openSequence: (id: string) => Promise<void>;
  refreshSequences: () => Promise<void>;
  backupToProject: (assetIds: string[], folderId: string | null) => Promise<void> | void;
  source: SourceMonitorMembers;
}

export type WorkspaceStore = NleStore & Partial<StoreExtras>;

export function extras(store: NleStore): WorkspaceStore {
  return store as WorkspaceStore;
}
