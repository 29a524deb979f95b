// The page's browser database: file handles, waveform peaks and the local
// project. Opened once per page; a failed open stays failed. No function
// here throws: failures are reported and answer as if nothing were stored.
import { reportError } from "../telemetry/reportError";

export const EDITOR_DB_NAME = "tolvo-wrenly";
export const EDITOR_DB_VERSION = 2;
export const EDITOR_DB_STORES = ["handles", "peaks", "project", "blobs", "filmstrips", "outbox"] as const;
export type EditorDbStore = (typeof EDITOR_DB_STORES)[number];

let opening: Promise<IDBDatabase> | null = null;

export function hasEditorDatabase(): boolean {
  return typeof indexedDB !== "undefined";
}

export function openEditorDatabase(): Promise<IDBDatabase> {
  opening ??= new Promise<IDBDatabase>((resolve, reject) => {
    if (!hasEditorDatabase()) {
      reject(new Error("this page has no browser database"));
      return;
    }
    let request: IDBOpenDBRequest;
    try {
      request = indexedDB.open(EDITOR_DB_NAME, EDITOR_DB_VERSION);
    } catch (error) {
      reject(error);
      return;
    }
    request.onupgradeneeded = () => {
      const db = request.result;
      for (const name of EDITOR_DB_STORES) if (!db.objectStoreNames.contains(name)) db.createObjectStore(name);
    };
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error ?? new Error("the browser database did not open"));
    request.onblocked = () => reject(new Error("the browser database is blocked by another window"));
  });
  // A rejection nobody awaits yet must not surface as unhandled.
  opening.catch(() => {});
  return opening;
}

/** Forgets the open database; tests start each case from a fresh one. */
export function resetEditorDatabaseForTests(): void {
  const pending = opening;
  opening = null;
  pending?.then((db) => db.close()).catch(() => {});
}

export async function dbGet<T = unknown>(store: EditorDbStore, key: string): Promise<T | null> {
  let db: IDBDatabase;
  try {
    db = await openEditorDatabase();
  } catch (error) {
    reportError(error, { operation: "wrenly-cache:get", metadata: { store } });
    return null;
  }
  return new Promise<T | null>((resolve) => {
    try {
      const request = db.transaction(store, "readonly").objectStore(store).get(key);
      request.onsuccess = () => resolve((request.result as T | undefined) ?? null);
      request.onerror = () => resolve(null);
    } catch {
      resolve(null);
    }
  });
}

function writeTransaction(store: EditorDbStore, operation: string, run: (objectStore: IDBObjectStore) => void): Promise<void> {
  return openEditorDatabase().then(
    (db) =>
      new Promise<void>((resolve) => {
        const fail = (error: unknown) => {
          reportError(error, { operation, metadata: { store } });
          resolve();
        };
        try {
          const tx = db.transaction(store, "readwrite");
          tx.oncomplete = () => resolve();
          tx.onerror = () => fail(tx.error ?? new Error("transaction failed"));
          tx.onabort = () => fail(tx.error ?? new Error("transaction aborted"));
          run(tx.objectStore(store));
        } catch (error) {
          fail(error);
        }
      }),
    (error) => reportError(error, { operation, metadata: { store } }),
  );
}

export function dbPut(store: EditorDbStore, key: string, value: unknown): Promise<void> {
  return writeTransaction(store, "wrenly-cache:put", (s) => void s.put(value, key));
}

export function dbDelete(store: EditorDbStore, key: string): Promise<void> {
  return writeTransaction(store, "wrenly-cache:delete", (s) => void s.delete(key));
}

export function saveFileHandle(assetId: string, handle: unknown): Promise<void> {
  return dbPut("handles", assetId, handle);
}

export function loadFileHandle<T = unknown>(assetId: string): Promise<T | null> {
  return dbGet<T>("handles", assetId);
}

export function deleteFileHandle(assetId: string): Promise<void> {
  return dbDelete("handles", assetId);
}

export type HandlePermission = "granted" | "denied" | "prompt";

interface PermissionHandle {
  queryPermission?: (options: { mode: "read" }) => Promise<string>;
  requestPermission?: (options: { mode: "read" }) => Promise<string>;
}

export async function ensureHandleReadPermission(handle: unknown, interactive: boolean): Promise<HandlePermission> {
  const h = handle as PermissionHandle;
  if (typeof h?.queryPermission !== "function") return "granted";
  try {
    const queried = await h.queryPermission({ mode: "read" });
    if (queried === "granted") return "granted";
    if (!interactive || typeof h.requestPermission !== "function") return queried === "denied" ? "denied" : "prompt";
    const answer = await h.requestPermission({ mode: "read" });
    return answer === "granted" || answer === "denied" ? answer : "prompt";
  } catch {
    // A request outside a user gesture throws; the user can still be asked later.
    return "prompt";
  }
}
