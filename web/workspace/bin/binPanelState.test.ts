// @vitest-environment jsdom
import { createRoot, createSignal } from "solid-js";
import { afterEach, describe, expect, it, vi } from "vitest";
import { createBinPanelState } from "./binPanelState";
import { addBinFolder, emptyBinState, type BinState } from "../../model/binState";
import type { BinPanelProps } from "./binRowContext";

const entry = (id: string) => ({ record: { assetId: id, label: id, labelColor: null, origin: { kind: "file" } } });

function fixture(readOnly: boolean) {
  const [bin, setBin] = createSignal(["a", "b", "c"].map(entry));
  const [folders, setFolders] = createSignal<BinState>(addBinFolder(emptyBinState(), "f1", "Bin 1"));
  const [selected, setSelected] = createSignal<string | null>(null);
  const calls: string[] = [];
  const store = {
    readOnly: () => readOnly,
    bin,
    binFolders: folders,
    selectedBinId: selected,
    footageRank: () => 0,
    hasNativePlatform: true,
    importing: () => false,
  };
  const props = {
    store,
    onImport: () => void calls.push("import"),
    onSelect: (id: string | null) => void setSelected(id),
    onOpenSource: () => {},
    applyFolders: (s: BinState) => void setFolders(s),
    renameAsset: () => {},
    setLabelColor: (ids: string[], color: string | null) => void calls.push(`label ${ids.join(",")} ${color}`),
    removeAssets: (ids: string[]) => void calls.push(`remove ${ids.join(",")}`),
  } as unknown as BinPanelProps;
  return { props, calls, setBin, folders, selected };
}

const click = (over: Partial<MouseEvent> = {}) => ({ shiftKey: false, metaKey: false, ctrlKey: false, detail: 1, ...over }) as MouseEvent;
const key = (k: string, mod = false) =>
  ({ key: k, metaKey: false, ctrlKey: mod, target: null, preventDefault() {}, stopPropagation() {} }) as unknown as KeyboardEvent;

type State = ReturnType<typeof createBinPanelState>;

function withState(readOnly: boolean, body: (s: State, f: ReturnType<typeof fixture>) => void) {
  // Built in a root and driven after it, so its effects have run as a page's would.
  const { s, f, dispose } = createRoot((dispose) => {
    const f = fixture(readOnly);
    return {
      s: createBinPanelState(
        f.props,
        () => ({ apple: false }),
        () => document.body,
      ),
      f,
      dispose,
    };
  });
  try {
    body(s, f);
  } finally {
    dispose();
  }
}

afterEach(() => vi.useRealTimers());

describe("the bin panel's state", () => {
  it("starts a rename on a second click of a selected title after the pause", () => {
    vi.useFakeTimers();
    withState(false, (s) => {
      const ctx = s.rowContext;
      ctx.onAssetClick(click(), "a");
      ctx.onTitleClick(click(), "a");
      expect(ctx.editingAsset()).toBeNull();
      vi.runAllTimers();
      expect(ctx.editingAsset()).toBe("a");
    });
  });

  it("files a Ctrl+X cut into the targeted folder on Ctrl+V, once", () => {
    withState(false, (s, f) => {
      const ctx = s.rowContext;
      ctx.onAssetClick(click(), "a");
      ctx.onAssetClick(click({ ctrlKey: true }), "b");
      s.onKeyDown(key("x", true));
      expect(["a", "b", "c"].map(ctx.isCut)).toEqual([true, true, false]);
      ctx.setTargeted("f1");
      s.onKeyDown(key("v", true));
      expect([f.folders().assignments, s.cut()]).toEqual([{ a: "f1", b: "f1" }, []]);
    });
  });

  it("drops ids that left the bin from the multi-selection", () => {
    withState(false, (s, f) => {
      const ctx = s.rowContext;
      ctx.onAssetClick(click(), "a");
      ctx.onAssetClick(click({ ctrlKey: true }), "b");
      f.setBin([entry("b")]);
      expect([...ctx.multi()]).toEqual(["b"]);
    });
  });

  it("labels the whole multi-selection from one row's menu and closes the menu", () => {
    withState(false, (s, f) => {
      const ctx = s.rowContext;
      ctx.onAssetClick(click(), "a");
      ctx.onAssetClick(click({ ctrlKey: true }), "c");
      ctx.setLabelMenu({ assetId: "c", x: 0, y: 0 });
      s.chooseLabel("c", "red");
      expect([f.calls, s.labelMenu()]).toEqual([["label a,c red"], null]);
    });
  });

  it("read-only, keys, renames and filing do nothing", () => {
    vi.useFakeTimers();
    withState(true, (s, f) => {
      const ctx = s.rowContext;
      ctx.onAssetClick(click(), "a");
      ctx.onTitleClick(click(), "a");
      vi.runAllTimers();
      s.onKeyDown(key("Delete"));
      s.onKeyDown(key("x", true));
      expect([ctx.editingAsset(), s.cut(), f.calls]).toEqual([null, [], []]);
    });
  });
});
