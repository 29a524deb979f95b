// What the views observe of the edit session: its version, its selection,
// the marks it holds and one reader per clip record. The session changes
// first; these follow it.
import { batch, createSignal, type Accessor } from "solid-js";
import type { EditPoint, Marks, Selection } from "../model";
import type { EditSession } from "../ops";
import { ClipReaders } from "./clipReaders";

export interface DocumentState {
  docVersion: Accessor<number>;
  selection: Accessor<Selection>;
  /** The sequence's marks; they live in the document, so they follow its version. */
  marks: Accessor<Marks>;
  clipReaders: ClipReaders;
  /** The version and selection take the session's. */
  follow(): void;
  /** After an edit: the session's state, and the clip readers of the ids it changed (every one without a list). */
  changed(changedIds?: readonly string[]): void;
  /** Keeps the clips the document has; the session normalises the rest. */
  applySelection(clipIds: string[], editPoints?: EditPoint[]): void;
  /** The commands' and gestures' setter: no filter of missing ids. */
  setSelection(selection: Selection): void;
}

export function createDocumentState(session: EditSession): DocumentState {
  const [docVersion, setDocVersion] = createSignal(session.docVersion);
  const [selection, setSelectionSignal] = createSignal<Selection>(session.selection);
  const clipReaders = new ClipReaders(() => session.doc);

  const follow = () =>
    batch(() => {
      setDocVersion(session.docVersion);
      setSelectionSignal(session.selection);
    });
  const setSelection = (sel: Selection) => {
    session.setSelection(sel);
    setSelectionSignal(session.selection);
  };

  return {
    docVersion,
    selection,
    marks: () => {
      docVersion();
      return { ...session.doc.marks };
    },
    clipReaders,
    follow,
    changed(changedIds) {
      follow();
      if (changedIds) clipReaders.updateChanged(changedIds);
      else clipReaders.updateAll();
    },
    applySelection(clipIds, editPoints = []) {
      const doc = session.doc;
      setSelection({ clipIds: clipIds.filter((id) => doc.clipById(id) !== null), editPoints });
    },
    setSelection,
  };
}
