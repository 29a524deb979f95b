import { describe, expect, it } from "vitest";
import { binKeyAction, draggedIds, dragGhostText, labelChoice } from "./binPanelModel";
import { sequenceBinItemId } from "../../model/binState";

describe("bin keys", () => {
  const none = new Set<string>();
  const two = new Set(["a", "b"]);
  it.each([
    [
      "Ctrl+X cuts the multi-selection",
      { key: "X", mod: true },
      { selected: "c", multi: two, cutCount: 0 },
      { kind: "cut", ids: ["a", "b"] },
    ],
    ["Ctrl+X cuts the selected asset", { key: "x", mod: true }, { selected: "c", multi: none, cutCount: 0 }, { kind: "cut", ids: ["c"] }],
    ["Ctrl+V is the bin's even with nothing cut", { key: "v", mod: true }, { selected: null, multi: none, cutCount: 0 }, { kind: "paste" }],
    [
      "Delete is the bin's even with nothing selected",
      { key: "Delete", mod: false },
      { selected: null, multi: none, cutCount: 0 },
      { kind: "remove", ids: [] },
    ],
    [
      "Backspace removes the selection",
      { key: "Backspace", mod: false },
      { selected: null, multi: two, cutCount: 0 },
      { kind: "remove", ids: ["a", "b"] },
    ],
    ["Escape drops a cut", { key: "Escape", mod: false }, { selected: null, multi: none, cutCount: 2 }, { kind: "drop-cut" }],
    ["Escape without a cut is the window's", { key: "Escape", mod: false }, { selected: "a", multi: none, cutCount: 0 }, null],
    ["F2 renames the selected asset", { key: "F2", mod: false }, { selected: "a", multi: none, cutCount: 0 }, { kind: "rename", id: "a" }],
    [
      "Enter does not rename a sequence",
      { key: "Enter", mod: false },
      { selected: sequenceBinItemId("s1"), multi: none, cutCount: 0 },
      null,
    ],
    ["Ctrl+Delete is the window's", { key: "Delete", mod: true }, { selected: "a", multi: none, cutCount: 0 }, null],
    ["other letters are the window's", { key: "k", mod: false }, { selected: "a", multi: none, cutCount: 0 }, null],
  ])("%s", (_name, key, state, action) => {
    expect(binKeyAction(key, state)).toEqual(action);
  });
});

describe("label choice", () => {
  const colors: Record<string, string | null> = { a: "red", b: "red", c: null };
  const colorOf = (id: string) => colors[id] ?? null;
  it("colours the whole multi-selection when the asset is in it, else the asset alone", () => {
    expect(labelChoice("c", new Set(["a", "c"]), colorOf, "blue")).toEqual({ targets: ["a", "c"], color: "blue" });
    expect(labelChoice("c", new Set(["a", "b"]), colorOf, "blue")).toEqual({ targets: ["c"], color: "blue" });
  });
  it("clears a colour they all have, and No label clears", () => {
    expect(labelChoice("a", new Set(["a", "b"]), colorOf, "red")).toEqual({ targets: ["a", "b"], color: null });
    expect(labelChoice("a", new Set(), colorOf, null)).toEqual({ targets: ["a"], color: null });
  });
});

describe("drag data and ghost", () => {
  it.each([
    ['["a","b"]', ["a", "b"]],
    ["[]", []],
    ['["a",1]', null],
    ['{"a":1}', null],
    ["not json", null],
  ])("draggedIds(%s)", (data, ids) => {
    expect(draggedIds(data)).toEqual(ids);
  });
  it("names one item, counts several", () => {
    const nameOf = (id: string) => `name of ${id}`;
    expect([dragGhostText(["a"], nameOf), dragGhostText(["a", "b", "c"], nameOf), dragGhostText([], nameOf)]).toEqual([
      "name of a",
      "3 clips",
      "",
    ]);
  });
});
