import { describe, expect, it } from "vitest";
import {
  addBinFolder,
  autoFileTakes,
  binTreeRows,
  emptyBinState,
  fileBinItem,
  isSequenceBinItem,
  pruneBinAssignments,
  removeBinFolder,
  renameBinFolder,
  sceneFolderName,
  sequenceBinItemId,
  sequenceIdOfBinItem,
  timelineFolderName,
  type BinState,
  type FootageListing,
} from "./binState";

const folder = (id: string, name: string, parentId: string | null = null) => ({ id, name, parentId });

describe("folder functions", () => {
  const base: BinState = {
    folders: [folder("top", "Top"), folder("sub", "Sub", "top"), folder("deep", "Deep", "sub")],
    assignments: { a: "top", b: "sub", c: "deep", d: "other" },
  };

  it("removing a top-level folder lifts its items and sub-folders to the top", () => {
    const s = removeBinFolder(base, "top");
    expect(s.folders).toEqual([folder("sub", "Sub"), folder("deep", "Deep", "sub")]);
    expect(s.assignments).toEqual({ b: "sub", c: "deep", d: "other" });
  });

  it("removing a nested folder moves items and sub-folders to its parent", () => {
    const s = removeBinFolder(base, "sub");
    expect(s.folders).toEqual([folder("top", "Top"), folder("deep", "Deep", "top")]);
    expect(s.assignments).toEqual({ a: "top", b: "top", c: "deep", d: "other" });
  });

  it.each([
    ["adding an existing id", (s: BinState) => addBinFolder(s, "top", "Again")],
    ["renaming to blanks", (s: BinState) => renameBinFolder(s, "top", "   ")],
    ["renaming a missing folder", (s: BinState) => renameBinFolder(s, "nope", "X")],
    ["removing a missing folder", (s: BinState) => removeBinFolder(s, "nope")],
    ["filing into a missing folder", (s: BinState) => fileBinItem(s, "a", "nope")],
    ["unfiling an unfiled item", (s: BinState) => fileBinItem(s, "zz", null)],
    ["pruning nothing", (s: BinState) => pruneBinAssignments(s, new Set(["a", "b", "c", "d"]))],
  ])("%s returns the same state", (_name, fn) => {
    expect(fn(base)).toBe(base);
  });

  it('adds with a trimmed name, "Bin" for blanks and only known parents', () => {
    let s = addBinFolder(emptyBinState(), "x", "  Selects ");
    s = addBinFolder(s, "y", "   ", "x");
    s = addBinFolder(s, "z", "Z", "missing");
    expect(s.folders).toEqual([folder("x", "Selects"), folder("y", "Bin", "x"), folder("z", "Z")]);
    expect(renameBinFolder(s, "x", " New ").folders[0].name).toBe("New");
    expect(fileBinItem(fileBinItem(s, "a", "x"), "a", null).assignments).toEqual({});
    expect(pruneBinAssignments({ ...s, assignments: { a: "x", b: "y" } }, new Set(["b"])).assignments).toEqual({ b: "y" });
  });

  it("sequence item ids", () => {
    expect(sequenceBinItemId("s1")).toBe("seq:s1");
    expect(isSequenceBinItem("seq:s1")).toBe(true);
    expect(sequenceIdOfBinItem("seq:s1")).toBe("s1");
    expect(sequenceIdOfBinItem("seq:")).toBe(null);
    expect(sequenceIdOfBinItem("s1")).toBe(null);
  });
});

describe("binTreeRows", () => {
  it("orders folders by name with numbers, sub-folders before items, orphans last", () => {
    const s: BinState = {
      folders: [folder("s10", "Scene 10"), folder("s2", "Scene 2"), folder("n", "Nested", "s2")],
      assignments: { a: "s2", b: "n", c: "gone", e: "s10" },
    };
    const rows = binTreeRows(s, ["a", "b", "c", "d", "e"], new Set(["s10"]));
    expect(
      rows.map((r) => (r.type === "folder" ? `F:${r.folder.id}@${r.depth}${r.collapsed ? "-" : ""}` : `${r.assetId}@${r.depth}`)),
    ).toEqual(["F:s2@0", "F:n@1", "b@2", "a@1", "F:s10@0-", "d@0", "c@0"]);
  });
});

describe("autoFileTakes", () => {
  const footage: FootageListing = {
    takes: [{ id: "t1", sceneId: "T", timelineId: "tl1" }, { id: "t2", timelineId: "tl2" }, { id: "t3", sceneId: "T" }, { id: "t4" }],
    scenes: [
      { id: "S", sceneNumber: 3, title: " Roof " },
      { id: "T", sceneNumber: 7 },
    ],
    timelines: [
      { id: "tl1", sceneId: "S", name: "Assembly", version: 2 },
      { id: "tl2", version: 5 },
    ],
  };

  it("files each take under its timeline's scene, its own scene or Unsorted takes", () => {
    const s = autoFileTakes(emptyBinState(), footage);
    expect(s.assignments).toEqual({
      t1: "auto:timeline:tl1",
      t2: "auto:unsorted",
      t3: "auto:scene:T",
      t4: "auto:unsorted",
    });
    expect(s.folders).toEqual([
      folder("auto:scenes", "Scenes"),
      folder("auto:scene:S", "Scene 3 · Roof", "auto:scenes"),
      folder("auto:timeline:tl1", "Timeline · Assembly", "auto:scene:S"),
      folder("auto:unsorted", "Unsorted takes", "auto:scenes"),
      folder("auto:scene:T", "Scene 7", "auto:scenes"),
    ]);
    expect(s.autoFiled).toEqual(["t1", "t2", "t3", "t4"]);
    expect(autoFileTakes(s, footage)).toBe(s);
  });

  it("leaves a take the user filed, and never files a take twice", () => {
    const user: BinState = { folders: [folder("mine", "Mine")], assignments: { t1: "mine" } };
    const s = autoFileTakes(user, footage);
    expect(s.assignments.t1).toBe("mine");
    const moved = removeBinFolder(fileBinItem(s, "t3", null), "auto:scene:S");
    expect(autoFileTakes(moved, footage)).toBe(moved);
  });

  it("keeps a renamed automatic folder and shortens autoFiled when a take leaves", () => {
    const s = renameBinFolder(autoFileTakes(emptyBinState(), footage), "auto:scenes", "Shoot");
    const fewer = autoFileTakes(s, { ...footage, takes: footage.takes.slice(1) });
    expect(fewer).not.toBe(s);
    expect(fewer.autoFiled).toEqual(["t2", "t3", "t4"]);
    expect(fewer.folders.find((f) => f.id === "auto:scenes")?.name).toBe("Shoot");
  });

  it("names folders and cuts long names to 120 characters", () => {
    expect(timelineFolderName({ id: "x", version: 4, name: "  " })).toBe("Timeline v4");
    const long = sceneFolderName({ id: "s", sceneNumber: 1, title: "x".repeat(200) });
    expect([...long]).toHaveLength(120);
    expect(long.endsWith("x…")).toBe(true);
  });
});
