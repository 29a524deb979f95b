// Observable clip records, one signal per clip id that some view reads. An
// edit updates only the readers of the ids it changed; undo, redo and loads
// compare records by identity, which the shared history makes cheap.
import { batch, createSignal, type Accessor, type Setter } from "solid-js";
import type { Clip, SequenceDoc } from "../model";

interface Reader {
  get: Accessor<Clip | null>;
  set: Setter<Clip | null>;
}

export class ClipReaders {
  private readers = new Map<string, Reader>();
  constructor(private doc: () => SequenceDoc) {}

  reader(id: string): Accessor<Clip | null> {
    let r = this.readers.get(id);
    if (!r) {
      const [get, set] = createSignal<Clip | null>(this.doc().clipById(id));
      r = { get, set };
      this.readers.set(id, r);
    }
    return r.get;
  }

  /** After an edit that reports the ids it changed. */
  updateChanged(changed: readonly string[]): void {
    if (this.readers.size === 0) return;
    const doc = this.doc();
    batch(() => {
      for (const id of changed) {
        const r = this.readers.get(id);
        if (r) r.set(() => doc.clipById(id));
      }
    });
  }

  /** After a change without a list (undo, redo, another document). */
  updateAll(): void {
    const doc = this.doc();
    batch(() => {
      for (const [id, r] of this.readers) r.set(() => doc.clipById(id));
    });
  }
}
