// A real editor store over fake neighbours for panel tests, with every batch
// it is sent recorded as it was sent.
import type { EditOp } from "../../ops";
import type { NleStore } from "../../store";
import { makeStore } from "../../store/testing/storeFixture";

export interface SentBatch {
  ops: EditOp[];
  coalesce: boolean;
}

export function panelStore(timeline?: string) {
  const made = makeStore({ timeline });
  const sent: SentBatch[] = [];
  const real = made.store.runOps;
  made.store.runOps = (ops, options) => {
    sent.push({ ops: JSON.parse(JSON.stringify(ops)), coalesce: options?.coalesce === true });
    return real(ops, options);
  };
  return { ...made, sent };
}

export const clipOf = (store: NleStore, id: string) => store.session.doc.clipById(id)!;
