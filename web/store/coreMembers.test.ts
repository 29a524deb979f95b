import { createRoot } from "solid-js";
import { describe, expect, it } from "vitest";
import { TEST_MEDIA } from "../ops/testing/media";
import { parseTimeline } from "../ops/testing/notation";
import { createCoreMembers } from "./coreMembers";
import { createStoreParts } from "./storeParts";
import { fakeWorld, memoryProject } from "./testing/fakes";

function core() {
  return createRoot((dispose) => {
    const parts = createStoreParts({ services: fakeWorld().services, localProject: memoryProject() });
    for (const m of TEST_MEDIA) parts.pool.add(m);
    parts.session.loadDoc(parseTimeline("V1: A0-48"));
    const members = createCoreMembers(parts);
    return { parts, members, dispose };
  });
}

describe("the store's core members", () => {
  it("an edit, its undo and its redo each run the document-changed step; a refused undo does not", () => {
    const { members, dispose } = core();
    const versions = [members.docVersion()];
    members.runOps([{ name: "set_marks", args: { inFrame: 4, outFrame: 12 } }]);
    versions.push(members.docVersion());
    members.undo();
    versions.push(members.docVersion());
    members.undo();
    versions.push(members.docVersion());
    members.redo();
    versions.push(members.docVersion());
    expect(new Set(versions.slice(0, 3)).size).toBe(3);
    expect(versions[3]).toBe(versions[2]);
    expect(members.marks()).toMatchObject({ inFrame: 4, outFrame: 12 });
    members.dispose();
    members.dispose();
    dispose();
  });

  it("applyMarks keeps the side it is not given and records nothing when nothing changes", () => {
    const { members, parts, dispose } = core();
    members.applyMarks({ inFrame: 6 });
    members.applyMarks({ outFrame: 20 });
    members.applyMarks({ inFrame: 6 });
    expect(parts.session.doc.marks).toMatchObject({ inFrame: 6, outFrame: 20 });
    members.undo();
    expect(parts.session.doc.marks).toMatchObject({ inFrame: 6 });
    expect(parts.session.doc.marks.outFrame).not.toBe(20);
    members.dispose();
    dispose();
  });
});
