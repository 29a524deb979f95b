// The bin folders of a bound project live on the service: loaded once per
// binding, saved 800 ms after the last change, to the project the change was
// made in.
import { apiFetch } from "../server/apiFetch";
import { apiRequest } from "../server/apiRequest";
import type { BinState } from "../model/binState";
import type { ProjectBinding } from "./records";

export const BIN_SAVE_MS = 800;

export interface BinSyncHost {
  bound(): ProjectBinding | null;
  editable(): boolean;
  binFolders(): BinState;
  setBinFolders(state: BinState): void;
  /** Counts a save as under way until it ends. */
  track<T>(work: Promise<T>): Promise<T>;
}

export interface BinSync {
  /** Takes the service's folders of a project; a failure changes nothing. */
  load(projectId: string): Promise<void>;
  /** Whether the folders of the bound project were loaded. */
  loaded(): boolean;
  scheduleBinSave(): void;
  /** Sends a pending save now. */
  flush(): void;
  /** Drops a pending save and forgets the load (another project was bound, or the store closes). */
  reset(): void;
}

type Timer = ReturnType<typeof setTimeout>;

export function createBinSync(host: BinSyncHost): BinSync {
  let loaded = false;
  let timer: Timer | null = null;
  const clearTimer = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };

  function send(projectId: string): void {
    void host.track(
      apiRequest({
        url: "/api/wrenly-bin",
        method: "PUT",
        body: { projectId, state: host.binFolders() },
        operation: "wrenly-bin:save",
        errorMessage: "",
      }),
    );
  }

  return {
    async load(projectId) {
      try {
        const res = await apiFetch(`/api/wrenly-bin?projectId=${encodeURIComponent(projectId)}`);
        if (host.bound()?.projectId !== projectId || !res.ok) return;
        const body = (await res.json()) as { data?: { state?: BinState } } | null;
        if (host.bound()?.projectId !== projectId) return;
        const state = body?.data?.state;
        if (state && typeof state === "object" && Array.isArray(state.folders)) host.setBinFolders(state);
        loaded = true;
      } catch {
        /* a failed load changes nothing */
      }
    },
    loaded: () => loaded,
    scheduleBinSave() {
      const bound = host.bound();
      if (!bound || !host.editable()) return;
      const projectId = bound.projectId;
      clearTimer();
      timer = setTimeout(() => {
        timer = null;
        send(projectId);
      }, BIN_SAVE_MS);
    },
    flush() {
      if (timer === null) return;
      clearTimer();
      const bound = host.bound();
      if (bound) send(bound.projectId);
    },
    reset() {
      clearTimer();
      loaded = false;
    },
  };
}
