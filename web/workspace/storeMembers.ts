// Store members that come with the sequence, export and bin modules. Panels
// reach them through this shape, so a window built without a module shows
// its controls and they do nothing.
import type { Accessor } from "solid-js";
import type { NleStore } from "../store";

export interface ExportProgress {
  phase: string;
  frame: number;
  totalFrames: number;
  label?: string;
}

export interface StillOptions {
  frames?: number[];
  labels?: string[];
}

export interface LaterStoreMembers {
  exporting: Accessor<ExportProgress | null>;
  exportMovie: (deliverableId?: string | null) => Promise<unknown>;
  exportAllDeliverables: () => Promise<unknown>;
  exportStillFrames: (options?: StillOptions) => Promise<unknown>;
  cancelExport: () => void;
  openSequence: (id: string) => Promise<unknown>;
  createSequence: (fields?: Record<string, unknown>) => Promise<unknown>;
  renameSequence: (id: string, name: string) => Promise<unknown>;
  importXmeml: (text: string) => Promise<unknown>;
  refreshSequences: () => Promise<void>;
}

export type PanelStore = NleStore & Partial<LaterStoreMembers>;

export const exportingOf = (store: PanelStore): ExportProgress | null => store.exporting?.() ?? null;
