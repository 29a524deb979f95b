// The store's plain records: what persistence saves and loads, the bound
// project and the listed sequences. Type-only, imported by the store's parts
// and re-exported by its public shape.
import type { Marks } from "../model";
import type { BinState } from "../model/binState";
import type { AssetRecord, TargetTracks } from "./ports";

/** The whole editor state kept in the browser while no project is bound. */
export interface LocalSnapshot {
  v: 1;
  doc: unknown;
  media: AssetRecord[];
  playhead: number;
  marks: Marks;
  targets: TargetTracks;
  binFolders?: BinState;
}

export interface LocalProjectStoreLike {
  load(): Promise<LocalSnapshot | null>;
  save(snapshot: LocalSnapshot): Promise<void>;
  clear(): Promise<void>;
}

export type SaveStatus = "" | "saving" | "saved" | "conflict";

export interface SequenceSummary {
  id: string;
  name: string;
  docRevision: number;
  frameRateNum: number;
  frameRateDen: number;
  durationFrames: number;
  updatedAt: string;
}

export interface ProjectBinding {
  projectId: string;
}
