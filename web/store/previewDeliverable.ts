// The deliverable the program monitor previews: its format sets the picture
// size and the frame sources' preview limit; none previews the master.
import { createSignal, type Accessor } from "solid-js";
import { deliverableById, formatOf, type Deliverable, type OutputFormat, type SequenceDoc } from "../model";

export interface PreviewDeliverable {
  previewDeliverableId: Accessor<string | null>;
  setPreviewDeliverableId(id: string | null): void;
  deliverable(): Deliverable | null;
  previewFormat(): OutputFormat;
  /** The frame sources' preview limit. */
  size(): { width: number; height: number };
}

export function createPreviewDeliverable(doc: () => SequenceDoc): PreviewDeliverable {
  const [previewDeliverableId, setPreviewDeliverableId] = createSignal<string | null>(null);
  const deliverable = () => deliverableById(doc(), previewDeliverableId());
  const previewFormat = () => formatOf(doc(), deliverable());
  return {
    previewDeliverableId,
    setPreviewDeliverableId: (id) => void setPreviewDeliverableId(id),
    deliverable,
    previewFormat,
    size() {
      const f = previewFormat();
      return { width: f.width, height: f.height };
    },
  };
}
