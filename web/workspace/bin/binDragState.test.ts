// @vitest-environment jsdom
import { createRoot } from "solid-js";
import { describe, expect, it } from "vitest";
import { createBinDragState } from "./binDragState";
import { BIN_DRAG_TYPE } from "../../timeline/drops";

function mount(ro = false) {
  const root = document.createElement("div");
  root.innerHTML = `<div data-bin-folder="f1"><span id="in-folder"></span></div><div data-bin-folder=""><span id="top"></span></div>`;
  document.body.append(root);
  const filed: [string[], string | null][] = [];
  const dropped: string[] = [];
  const { s, dispose } = createRoot((dispose) => ({
    s: createBinDragState({
      root: () => root,
      ro: () => ro,
      multi: () => new Set(["a", "b"]),
      hasNativePlatform: false,
      nameOf: (id) => id.toUpperCase(),
      started: () => {},
      file: (ids, target) => void filed.push([ids, target]),
      takesFiles: () => true,
      onFileDrop: (files) => void dropped.push(...files.map((f) => f.name)),
    }),
    dispose,
  }));
  const at = (id: string) => root.querySelector(`#${id}`)!;
  return { s, filed, dropped, at, done: () => (dispose(), root.remove()) };
}

const drop = (target: Element, data: Record<string, string>, files: File[] = []) =>
  ({
    target,
    preventDefault() {},
    dataTransfer: { getData: (type: string) => data[type] ?? "", files, types: Object.keys(data) },
  }) as unknown as DragEvent;

describe("the bin's drags", () => {
  it("files dropped items into the folder under the drop, or the top level", () => {
    const m = mount();
    m.s.onDrop(drop(m.at("in-folder"), { [BIN_DRAG_TYPE]: JSON.stringify(["a", "b"]) }));
    m.s.onDrop(drop(m.at("top"), { [BIN_DRAG_TYPE]: JSON.stringify(["c"]) }));
    m.s.onDrop(drop(m.at("top"), { [BIN_DRAG_TYPE]: "not a list" }));
    expect(m.filed).toEqual([
      [["a", "b"], "f1"],
      [["c"], null],
    ]);
    expect(m.s.hover()).toBeUndefined();
    m.done();
  });

  it("hands files from outside to the import, not when read-only", () => {
    for (const ro of [false, true]) {
      const m = mount(ro);
      m.s.onDrop(drop(m.at("top"), {}, [new File(["x"], "clip.mp4")]));
      expect(m.dropped).toEqual(ro ? [] : ["clip.mp4"]);
      m.done();
    }
  });

  it("an HTML drag of a selected item carries the whole selection", () => {
    const m = mount();
    const set: Record<string, string> = {};
    const e = { dataTransfer: { setData: (t: string, v: string) => void (set[t] = v), effectAllowed: "" } } as unknown as DragEvent;
    m.s.onDragStart(e, "b");
    expect([JSON.parse(set[BIN_DRAG_TYPE]), m.s.draggable()]).toEqual([["a", "b"], true]);
    m.done();
  });
});
