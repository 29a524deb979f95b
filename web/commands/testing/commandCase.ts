// One row of a table of command cases, run through the real store: a
// timeline in the test notation, a setup, the commands, and what must hold.
import { expect } from "vitest";
import type { Selection } from "../../model";
import { printTimeline } from "../../ops/testing/notation";
import { storeHarness, type StoreHarness } from "./storeHarness";

export interface CommandCase {
  name: string;
  timeline: string;
  profile?: string;
  setup?: (h: StoreHarness) => void;
  /** Command names without the "timeline:" prefix. */
  commands: string[];
  /** The timeline afterwards; omitted means unchanged. */
  after?: string;
  playhead?: number;
  marks?: [number | null, number | null];
  /** Every toast the commands showed, as "type: message". */
  toasts?: string[];
  selection?: Selection;
  /** Undo steps the commands added. */
  steps?: number;
  check?: (h: StoreHarness) => void;
}

export function setMarks(h: StoreHarness, inFrame: number | null, outFrame: number | null): void {
  h.store.applyMarks({ inFrame, outFrame });
}

export function runCommandCase(c: CommandCase): StoreHarness {
  const h = storeHarness(c.timeline, { profile: c.profile });
  c.setup?.(h);
  h.toasts();
  const before = printTimeline(h.store.session.doc);
  const depth = h.undoDepth();
  for (const id of c.commands) h.store.dispatch(`timeline:${id}`);
  const doc = h.store.session.doc;
  expect(printTimeline(doc)).toBe(c.after ?? before);
  expect(h.toasts()).toEqual(c.toasts ?? []);
  if (c.playhead !== undefined) expect(h.store.playhead()).toBe(c.playhead);
  if (c.marks) expect([doc.marks.inFrame, doc.marks.outFrame]).toEqual(c.marks);
  if (c.selection) expect(h.store.selection()).toEqual(c.selection);
  if (c.steps !== undefined) expect(h.undoDepth() - depth).toBe(c.steps);
  if (c.after !== undefined && c.after !== before) doc.assertInvariants();
  c.check?.(h);
  h.store.dispose();
  return h;
}
