// The sequence menu's state: open or not, renaming or not, whose checkpoints
// it shows, and what opening, renaming and restoring do.
import { createSignal } from "solid-js";
import { apiFetch } from "../../server/apiFetch";
import { apiPath } from "../../server/apiPath";
import { apiRequest } from "../../server/apiRequest";
import type { NleStore } from "../../store";
import { showToast } from "../../telemetry/toasts";
import { checkpointsOf, isNewName, type Checkpoint } from "./switcherModel";

type SwitcherStore = Pick<
  NleStore,
  "sequences" | "activeSequenceId" | "readOnly" | "session" | "refreshSequences" | "openSequence" | "renameSequence" | "createSequence"
>;

export interface SwitcherLink {
  fetch: (url: string) => Promise<Response>;
  request: typeof apiRequest;
  toast: typeof showToast;
}

const LINK: SwitcherLink = { fetch: (url) => apiFetch(url), request: (r) => apiRequest(r), toast: (m, k) => showToast(m, k) };

export function createSequenceSwitcherState(store: SwitcherStore, link: SwitcherLink = LINK) {
  const [open, setOpen] = createSignal(false);
  const [renaming, setRenaming] = createSignal(false);
  const [shownId, setShownId] = createSignal<string | null>(null);
  const [checkpoints, setCheckpoints] = createSignal<Checkpoint[]>([]);
  const active = () => store.sequences().find((s) => s.id === store.activeSequenceId()) ?? null;
  const viewOnly = () => store.readOnly();
  const closeMenu = () => {
    setOpen(false);
    setShownId(null);
  };
  return {
    open,
    renaming,
    shownId,
    checkpoints,
    active,
    viewOnly,
    closeMenu,
    toggleMenu: () => (open() ? closeMenu() : setOpen(true)),
    backToSequences: () => void setShownId(null),
    async showCheckpoints(id: string) {
      setShownId(id);
      setCheckpoints([]);
      try {
        const res = await link.fetch(apiPath("/api/sequence-revision", { sequenceId: id }));
        // Another sequence's list asked for since keeps its place.
        if (!res.ok || shownId() !== id) return;
        setCheckpoints(checkpointsOf(await res.json()));
      } catch {
        // The list stays empty.
      }
    },
    async restore(checkpoint: Checkpoint) {
      const id = shownId();
      if (id === null || viewOnly()) return;
      const isActive = id === store.activeSequenceId();
      if (isActive && store.session.isDirty()) {
        link.toast("Save this sequence before restoring a checkpoint — it has unsaved changes", "error");
        return;
      }
      const answer = await link.request({
        url: "/api/sequence-revision",
        method: "PUT",
        body: { revisionId: checkpoint.id },
        operation: "sequence-revision:restore",
        errorMessage: "Could not restore that checkpoint",
      });
      if (answer === null) return;
      closeMenu();
      await store.refreshSequences();
      if (isActive) await store.openSequence(id);
      link.toast("Checkpoint restored", "success");
    },
    choose(id: string) {
      closeMenu();
      if (id !== store.activeSequenceId()) void store.openSequence(id);
    },
    create() {
      closeMenu();
      void store.createSequence();
    },
    startRename() {
      closeMenu();
      setRenaming(true);
    },
    cancelRename: () => void setRenaming(false),
    finishRename(text: string) {
      // Escape ends renaming first, so the blur that follows renames nothing.
      if (!renaming()) return;
      setRenaming(false);
      const current = active();
      if (current && isNewName(text, current.name)) void store.renameSequence(current.id, text);
    },
  };
}

export type SequenceSwitcherState = ReturnType<typeof createSequenceSwitcherState>;
