// The edit session owns the open sequence: its undo history, the media pool,
// the selection and the dirty, read-only and version state. Every change
// runs on a working copy that becomes the new document only on success.
//
// States of the history share clip records (frozen); a working copy shares
// them too, and operations replace a clip before changing it (docShare.ts).
// So an edit costs copies of what it changes, not of the whole sequence.
import { emptySelection, type MediaPool, type SequenceDoc, type Selection } from "../model";
import { forkDoc, shareDoc } from "./docShare";
import { editFail, READ_ONLY_MESSAGE, type EditResult } from "./editResult";
import { normalizeSelection } from "./selection";
import { UndoHistory } from "./undoHistory";

export type Edit = (doc: SequenceDoc) => EditResult;

export class EditSession {
  history: UndoHistory<SequenceDoc>;
  readonly pool: MediaPool;
  selection: Selection = emptySelection();
  private dirtyFlag = false;
  private readOnlyFlag = false;
  private version = 0;

  constructor(doc: SequenceDoc, pool: MediaPool) {
    this.pool = pool;
    // The caller keeps its document: the history freezes records of its own copy.
    this.history = new UndoHistory(doc.clone(), shareDoc);
  }

  /** The live document; callers only read it. */
  get doc(): SequenceDoc {
    return this.history.current;
  }

  get docVersion(): number {
    return this.version;
  }

  get readOnly(): boolean {
    return this.readOnlyFlag;
  }

  get canUndo(): boolean {
    return !this.readOnlyFlag && this.history.canUndo;
  }

  get canRedo(): boolean {
    return !this.readOnlyFlag && this.history.canRedo;
  }

  applyEdit(edit: Edit, options: { coalesce?: boolean } = {}): EditResult {
    if (this.readOnlyFlag) return editFail("READ_ONLY", READ_ONLY_MESSAGE);
    const copy = forkDoc(this.history.current);
    const result = edit(copy);
    if (result.ok) {
      this.history.record(copy, options.coalesce === true);
      this.afterChange();
    }
    return result;
  }

  undo(): boolean {
    if (this.readOnlyFlag || !this.history.undo()) return false;
    this.afterChange();
    return true;
  }

  redo(): boolean {
    if (this.readOnlyFlag || !this.history.redo()) return false;
    this.afterChange();
    return true;
  }

  setSelection(selection: Selection): void {
    this.selection = normalizeSelection(this.doc, selection);
  }

  setReadOnly(flag: boolean): void {
    this.readOnlyFlag = flag;
  }

  isDirty(): boolean {
    return this.dirtyFlag;
  }

  markSaved(): void {
    this.dirtyFlag = false;
  }

  loadDoc(doc: SequenceDoc): void {
    this.history = new UndoHistory(doc.clone(), shareDoc);
    this.selection = emptySelection();
    this.dirtyFlag = false;
    this.version += 1;
  }

  private afterChange(): void {
    this.selection = normalizeSelection(this.doc, this.selection);
    this.dirtyFlag = true;
    this.version += 1;
  }
}
