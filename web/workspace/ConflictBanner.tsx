// Shown while the service refused a save because the sequence changed
// elsewhere; it offers to reload the server's version.
import { confirmBox } from "../platform/dialogs";
import type { NleStore } from "../store";

export const RELOAD_QUESTION = "Reload from the server? Unsaved changes in this window will be lost.";

export async function reloadFromServer(
  store: NleStore,
  ask: (question: string) => Promise<boolean> = (q) => confirmBox(q, { title: "Reload sequence" }),
): Promise<void> {
  const id = store.activeSequenceId();
  if (!id || !store.openSequence) return;
  if (store.session.isDirty() && !(await ask(RELOAD_QUESTION).catch(() => false))) return;
  await store.openSequence(id);
}

export function ConflictBanner(props: { store: NleStore }) {
  return (
    <div
      class="mb-2 flex shrink-0 items-center gap-3 rounded-md border border-amber-400/30 bg-amber-500/10 px-3 py-2 text-[12px]"
      role="alert"
    >
      <span class="font-medium text-amber-200">Not saving — this sequence changed elsewhere.</span>
      <span class="text-amber-100/70">Your edits since then are only in this window. Reload to pick up the other version.</span>
      <button
        type="button"
        class="ml-auto rounded bg-amber-400/90 px-2 py-1 text-[12px] font-medium text-black hover:bg-amber-300"
        title="Discard this window's unsaved changes and reload the sequence from the server"
        onClick={() => void reloadFromServer(props.store)}
      >
        Reload from server
      </button>
    </div>
  );
}
