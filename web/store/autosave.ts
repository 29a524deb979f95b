// The bound project's sequence saves: the active sequence goes to the service
// 1,500 ms after the last edit (one save at a time, each with the revision
// the last answer gave), and every 120 s each touched sequence gets a
// checkpoint. The window's unload saves at once.
import { createSignal, type Accessor } from "solid-js";
import { serializeSequence } from "../model";
import type { EditSession } from "../ops";
import { apiRequest } from "../server/apiRequest";
import { reportError } from "../telemetry/reportError";
import { rememberLocalMedia } from "./localMedia";
import type { SaveStatus } from "./records";
import type { MediaResolver } from "./ports";

export const AUTOSAVE_MS = 1_500;
export const CHECKPOINT_MS = 120_000;

export interface AutosaveHost {
  session: EditSession;
  resolver: MediaResolver;
  bound(): boolean;
  /** Counts a save as under way until it ends. */
  track<T>(work: Promise<T>): Promise<T>;
  eventTarget: Pick<EventTarget, "addEventListener" | "removeEventListener"> | null;
}

export interface Autosave {
  saveStatus: Accessor<SaveStatus>;
  activeSequenceId: Accessor<string | null>;
  /** A sequence of the bound project was opened at a revision. */
  setActiveSequence(id: string | null, baseRevision: number): void;
  /** The service revision the open document was loaded or last saved at. */
  baseRevision(): number;
  setBaseRevision(revision: number): void;
  scheduleAutosave(): void;
  saveNow(): Promise<void>;
  /** Runs one checkpoint pass now; a pass under way is shared. */
  checkpointPass(): Promise<void>;
  /** A project was bound: checkpoints every 120 s, and the unload saves. */
  start(): void;
  /** The project was left: nothing more is sent, and no sequence is active. */
  stop(): void;
  /** A pending save runs now, and one last checkpoint pass when checkpoints ran. */
  dispose(): void;
}

type Timer = ReturnType<typeof setTimeout>;

export function createAutosave(host: AutosaveHost): Autosave {
  const { session } = host;
  const [saveStatus, setSaveStatus] = createSignal<SaveStatus>("");
  const [activeSequenceId, setActiveSequenceId] = createSignal<string | null>(null);
  let baseRevision = 0;
  const touched = new Set<string>();
  let saveChain: Promise<void> = Promise.resolve();
  let checkpointRunning: Promise<void> | null = null;
  let timer: Timer | null = null;
  let checkpoints: ReturnType<typeof setInterval> | null = null;
  const editable = () => !session.readOnly;
  const clearTimer = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };
  const stopCheckpoints = () => {
    if (checkpoints !== null) clearInterval(checkpoints);
    checkpoints = null;
  };

  function scheduleAutosave(): void {
    const active = activeSequenceId();
    if (!host.bound() || active === null || !editable()) return;
    touched.add(active);
    clearTimer();
    timer = setTimeout(() => {
      timer = null;
      void saveNow();
    }, AUTOSAVE_MS);
  }

  async function saveOnce(): Promise<void> {
    const active = activeSequenceId();
    if (!host.bound() || active === null || !session.isDirty()) return;
    const sentVersion = session.docVersion;
    const sentDoc = session.doc;
    // The service learns what the clips are cut from; where the files are stays here.
    rememberLocalMedia(sentDoc, host.resolver);
    setSaveStatus("saving");
    const data = await apiRequest<{ docRevision?: number }>({
      url: "/api/sequence",
      method: "PUT",
      body: { id: active, baseRevision, doc: serializeSequence(sentDoc) },
      operation: "sequence:autosave",
      errorMessage: "",
    });
    // Another sequence was opened meanwhile: this answer is about the old one.
    if (activeSequenceId() !== active) return;
    if (data === null || data === undefined) {
      if (saveStatus() === "saving") setSaveStatus("conflict");
      return;
    }
    if (typeof data.docRevision === "number") baseRevision = data.docRevision;
    if (session.docVersion === sentVersion && session.doc === sentDoc) {
      session.markSaved();
      setSaveStatus("saved");
      return;
    }
    // Edits came while the request was out: they are not saved yet.
    setSaveStatus("saved");
    scheduleAutosave();
  }

  function saveNow(): Promise<void> {
    clearTimer();
    // One save at a time: a later one starts after the running one answered,
    // with the revision that answer gave.
    const run = saveChain.then(saveOnce, saveOnce);
    saveChain = run.catch(() => {});
    return host.track(run.catch((error) => reportError(error, { operation: "sequence:autosave" })));
  }

  async function runCheckpointPass(): Promise<void> {
    if (!host.bound() || !editable()) return;
    for (const id of [...touched]) {
      if (id === activeSequenceId() && session.isDirty()) await saveNow();
      const data = await apiRequest({
        url: "/api/sequence-revision",
        method: "POST",
        body: { sequenceId: id },
        operation: "sequence-revision:transmit",
        errorMessage: "",
      });
      if (data !== null && data !== undefined) touched.delete(id);
    }
  }

  function checkpointPass(): Promise<void> {
    if (checkpointRunning) return checkpointRunning;
    checkpointRunning = runCheckpointPass()
      .catch((error) => reportError(error, { operation: "sequence-revision:transmit" }))
      .finally(() => {
        checkpointRunning = null;
      });
    return checkpointRunning;
  }

  const onUnload = () => {
    if (host.bound() && activeSequenceId() !== null && session.isDirty()) void saveNow();
  };

  return {
    saveStatus,
    activeSequenceId,
    setActiveSequence(id, revision) {
      setActiveSequenceId(id);
      baseRevision = revision;
      setSaveStatus("");
    },
    baseRevision: () => baseRevision,
    setBaseRevision: (revision) => void (baseRevision = revision),
    scheduleAutosave,
    saveNow,
    checkpointPass,
    start() {
      stopCheckpoints();
      checkpoints = setInterval(() => void checkpointPass(), CHECKPOINT_MS);
      // One handler, however often a project is bound.
      host.eventTarget?.removeEventListener("beforeunload", onUnload);
      host.eventTarget?.addEventListener("beforeunload", onUnload);
    },
    stop() {
      clearTimer();
      stopCheckpoints();
      touched.clear();
      setActiveSequenceId(null);
      host.eventTarget?.removeEventListener("beforeunload", onUnload);
    },
    dispose() {
      // A pending save is flushed, not dropped.
      const pending = timer !== null;
      clearTimer();
      if (pending) void saveNow();
      if (checkpoints !== null) {
        stopCheckpoints();
        void checkpointPass();
      }
      host.eventTarget?.removeEventListener("beforeunload", onUnload);
    },
  };
}
