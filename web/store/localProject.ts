// Where the local snapshot lives between page loads.
import { dbDelete, dbGet, dbPut, hasEditorDatabase } from "../storage/database";
import type { LocalProjectStoreLike, LocalSnapshot } from "./records";

export const LOCAL_PROJECT_KEY = "local-project";

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null;

export function isLocalSnapshot(value: unknown): value is LocalSnapshot {
  if (!isObject(value)) return false;
  return (
    value.v === 1 &&
    isObject(value.doc) &&
    Array.isArray(value.media) &&
    typeof value.playhead === "number" &&
    isObject(value.marks) &&
    isObject(value.targets)
  );
}

export const LocalProjectStore: LocalProjectStoreLike = {
  async load() {
    const value = await dbGet("project", LOCAL_PROJECT_KEY);
    return isLocalSnapshot(value) ? value : null;
  },
  save: (snapshot) => dbPut("project", LOCAL_PROJECT_KEY, snapshot),
  clear: () => dbDelete("project", LOCAL_PROJECT_KEY),
};

export const NullProjectStore: LocalProjectStoreLike = {
  load: async () => null,
  save: async () => {},
  clear: async () => {},
};

export function defaultLocalProjectStore(): LocalProjectStoreLike {
  return hasEditorDatabase() ? LocalProjectStore : NullProjectStore;
}
