// The workspace sees the store with the members of the sequence and export
// modules, which a build may not have yet.
import type { NleStore } from "../store/types";
import type { PanelStore } from "./storeMembers";

export type WorkspaceStore = PanelStore;

export function extras(store: NleStore): WorkspaceStore {
  return store as WorkspaceStore;
}
