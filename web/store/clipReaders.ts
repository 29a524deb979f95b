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
    // One pass over the clips finds the changed records without building an
    // id index of the new document; ids not found were removed.
    const pending = new Map<string, Reader>();
    for (const id of changed) {
      const r = this.readers.get(id);
      if (r) pending.set(id, r);
    }
    if (pending.size === 0) return;
    batch(() => {
      const clips = doc.clips;
      for (let i = 0; i < clips.length && pending.size > 0; i++) {
        const c = clips[i];
        const r = pending.get(c.id);
        if (r === undefined) continue;
        pending.delete(c.id);
        r.set(() => c);
      }
      for (const r of pending.values()) r.set(null);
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
