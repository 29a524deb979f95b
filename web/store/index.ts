// Public API of the editor store and its persistence.
export { useWrenlyNleStore, storeInternals, clipReader, type StoreInternals } from "./store";
export type * from "./types";
export type * from "./ports";
export * from "../storage/storage";
export * from "../storage/database";
export { LocalProjectStore, NullProjectStore, isLocalSnapshot, LOCAL_PROJECT_KEY } from "./localProject";
export {
  AUTOSAVE_MS,
  BIN_SAVE_MS,
  CHECKPOINT_MS,
  FOOTAGE_MIN_INTERVAL_MS,
  LOCAL_SAVE_MS,
  REFRESH_MS,
  backupFolderKey,
} from "./persistence";
export { PLACEHOLDER_MEDIA_INFO, type FootageTake, type ProjectFootage } from "./footage";
export { DEFAULT_SEQUENCE_SETTINGS } from "./defaults";
