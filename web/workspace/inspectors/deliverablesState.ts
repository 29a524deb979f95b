// The deliverables panel's state: whether the format list is open, the
// document it reads, whether an export runs, and what its buttons do.
import { createMemo, createSignal } from "solid-js";
import type { Deliverable } from "../../model";
import type { EditOp } from "../../ops";
import type { NleStore } from "../../store";
import { masterSizeOp, presetChoiceOp } from "./deliverablesModel";

export interface HostExport {
  run: () => unknown;
  busy: () => boolean;
}

type DeliverablesStore = Pick<
  NleStore,
  "docVersion" | "session" | "readOnly" | "exporting" | "runOps" | "previewDeliverableId" | "setPreviewDeliverableId" | "exportMovie"
>;

/** The host export for the master; the store's in-page export for a deliverable. */
export function exportWithHost(store: DeliverablesStore, hostExport: HostExport | undefined, deliverableId?: string | null): void {
  const master = deliverableId === null || (deliverableId === undefined && store.previewDeliverableId() === null);
  if (master && hostExport) {
    void hostExport.run();
    return;
  }
  void store.exportMovie(deliverableId);
}

export function createDeliverablesState(
  store: DeliverablesStore,
  hostExport: () => HostExport | undefined,
  prompt: (message: string, value: string) => string | null = (message, value) => window.prompt(message, value),
) {
  const [adding, setAdding] = createSignal(false);
  const doc = createMemo(
    () => {
      store.docVersion();
      return store.session.doc;
    },
    undefined,
    { equals: false },
  );
  const progress = () => store.exporting();
  // Results are ignored: a refused operation changes nothing and says nothing.
  const run = (op: EditOp | null) => void (op && store.runOps([op]));
  return {
    adding,
    toggleAdding: () => void setAdding(!adding()),
    deliverables: () => doc().deliverables,
    settings: () => doc().settings,
    readOnly: () => store.readOnly(),
    progress,
    busy: () => progress() !== null || (hostExport()?.busy() ?? false),
    run,
    /** A chosen format is added and the list closes; the list's blank entry does nothing. */
    choosePreset(value: string) {
      const op = presetChoiceOp(value);
      if (!op) return;
      run(op);
      setAdding(false);
    },
    rename(d: Deliverable) {
      const answer = prompt("Deliverable name", d.name);
      if (answer) run({ name: "rename_deliverable", args: { deliverableId: d.id, name: answer } });
    },
    remove(d: Deliverable) {
      store.setPreviewDeliverableId(null);
      run({ name: "remove_deliverable", args: { deliverableId: d.id } });
    },
    setMasterSize: (presetId: string) => run(masterSizeOp(presetId)),
    exportOne: (deliverableId?: string) => exportWithHost(store, hostExport(), deliverableId),
  };
}

export type DeliverablesState = ReturnType<typeof createDeliverablesState>;
