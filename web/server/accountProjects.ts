// The signed-in account's projects: the list, binding the store to one of
// them (and opening its remembered sequence), and letting go of it through
// the connection it was bound with before another pairing becomes active.
import { createSignal } from "solid-js";
import { errorText, okStatus, PROJECT_OPEN_FAILED, projectLabel, readJson, type AccountDeps, type ProjectSummary } from "./accountCommon";

/** A pairing as far as binding cares: its server and its project, if it is one project's. */
export interface PairingScope {
  serverUrl: string;
  projectId: string | null;
}

export function createAccountProjects(deps: AccountDeps, showError: (message: string) => void) {
  const { store, link } = deps;
  const [projects, setProjects] = createSignal<ProjectSummary[]>([]);
  const [currentProjectId, setCurrentProjectId] = createSignal<string | null>(null);
  // The pairing the store is bound through, so leaving it can save there first.
  let boundThrough: PairingScope | null = null;

  const samePairing = (a: PairingScope, b: PairingScope) => a.serverUrl === b.serverUrl && (a.projectId ?? null) === (b.projectId ?? null);

  /**
   * Before another pairing becomes active: the bound project is saved through
   * the connection it was bound with, then the store lets go of it.
   */
  async function leaveBinding(next: PairingScope | null): Promise<void> {
    if (!boundThrough || (next && samePairing(boundThrough, next))) return;
    boundThrough = null;
    try {
      await store.saveNow?.();
    } catch (error) {
      deps.report(error, "wrenly.projects.unbind", {}, "warning");
    }
    store.unbindPersistence?.();
    setCurrentProjectId(null);
  }

  async function loadProjects(): Promise<void> {
    deps.clearModelsCache();
    try {
      const res = await deps.fetch("/api/project");
      if (!okStatus(res.status)) {
        deps.report(new Error(`project list answered ${res.status}`), "wrenly.projects.load", { http_status: res.status }, "warning");
        return;
      }
      const data = (await readJson(res)).data;
      setProjects(Array.isArray(data) ? (data as ProjectSummary[]) : []);
    } catch (error) {
      deps.report(error, "wrenly.projects.load", {}, "info");
    }
  }

  /** Never rejects: a sequence that cannot be fetched is shown and reported like the other account failures. */
  async function bindProject(projectId: string): Promise<void> {
    const active = link.activePairing();
    setCurrentProjectId(projectId);
    void link.rememberLastProject(link.activePairingIndex(), projectId);
    boundThrough = active ? { serverUrl: active.serverUrl, projectId: active.projectId } : null;
    try {
      store.bindPersistence({ projectId, initialSequences: [] });
      deps.showEditor?.();
      await store.refreshSequences?.();
      const list = store.sequences();
      if (list.length === 0) return;
      const last = link.activePairing()?.lastSequenceId;
      const target = list.find((s) => s.id === last) ?? list[0];
      await store.openSequence?.(target.id);
    } catch (error) {
      const reason = errorText(error, "");
      const message = reason === "" ? PROJECT_OPEN_FAILED : `${PROJECT_OPEN_FAILED}: ${reason}`;
      showError(message);
      deps.toast?.(message);
      deps.report(error, "wrenly.projects.bind", {}, "error");
    }
  }

  return {
    projects,
    currentProjectId,
    loadProjects,
    bindProject,
    leaveBinding,
    projectName(id: string): string | null {
      const found = projects().find((p) => p.id === id);
      return found ? projectLabel(found) : null;
    },
    /** Signed out, or another pairing: no list and no project until they load. */
    clear() {
      setCurrentProjectId(null);
      setProjects([]);
    },
  };
}

export type AccountProjects = ReturnType<typeof createAccountProjects>;
