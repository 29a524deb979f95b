// The clip the inspectors work on and the previewed deliverable, re-read on
// every document change.
import { createMemo, type Accessor } from "solid-js";
import type { Clip, Deliverable } from "../../model";
import type { NleStore } from "../../store";
import { inspectedClip, previewedDeliverable } from "./inspectorModel";

export function useInspected(store: NleStore): { clip: Accessor<Clip | null>; deliverable: Accessor<Deliverable | null> } {
  // A changed clip may be the same object edited in place: always notify.
  const clip = createMemo(
    () => {
      store.docVersion();
      return inspectedClip(store.session.doc, store.selection());
    },
    null,
    { equals: false },
  );
  const deliverable = createMemo(
    () => {
      store.docVersion();
      return previewedDeliverable(store.session.doc, store.previewDeliverableId());
    },
    null,
    { equals: false },
  );
  return { clip, deliverable };
}
