import { describe, expect, it } from "vitest";
import { DEFAULT_VIEW_STATE, defaultLayout, layoutToFile } from "./layout";
import {
  addLayout,
  adoptAccountLibrary,
  libraryForAccount,
  normalizeLibrary,
  removeLayout,
  renameLayout,
  uniqueLayoutName,
  type LayoutLibrary,
} from "./layoutLibrary";

const stored = (layouts: unknown[], active?: string) => ({ active, layouts });
const fileOf = () => layoutToFile(defaultLayout());

function libraryWith(...names: string[]): LayoutLibrary {
  let lib = normalizeLibrary(stored([]))!;
  names.forEach((n, i) => (lib = addLayout(lib, n, defaultLayout(), `id${i}`)!));
  return lib;
}

describe("layout library", () => {
  it("puts a missing default first, keeps the first of duplicate ids and drops unnamed or invalid entries", () => {
    const lib = normalizeLibrary(
      stored(
        [
          { id: "a", name: "  Edit   bay ", layout: fileOf() },
          { id: "a", name: "Second", layout: fileOf() },
          { id: "b", name: "   ", layout: fileOf() },
          { id: "c", name: "Broken", layout: { v: 2 } },
          { id: "", name: "No id", layout: fileOf() },
          "junk",
        ],
        "gone",
      ),
    )!;
    expect(lib.layouts.map((e) => [e.id, e.name])).toEqual([
      ["default", "Default"],
      ["a", "Edit bay"],
    ]);
    expect(lib.active).toBe("default");
    expect(normalizeLibrary({ layouts: "x" })).toBeNull();
  });

  it("keeps the default view inside the library and writes the account form without it", () => {
    const l = defaultLayout();
    l.view = { ...l.view, playhead: 99, zoom: 7 };
    const lib = addLayout(libraryWith(), "Mine", l, "m")!;
    expect(lib.layouts[1].layout.view).toEqual(DEFAULT_VIEW_STATE);
    const account = libraryForAccount(lib);
    expect(account.active).toBe("m");
    expect(Object.keys(account.layouts[1].layout)).toEqual(["v", "kind", "panels", "sizes", "accent", "timeline"]);
  });

  it("makes names unique case-insensitively and never against the entry itself", () => {
    let lib = libraryWith("Edit");
    expect(uniqueLayoutName(lib, "  edit ")).toBe("edit 2");
    lib = addLayout(lib, "  edit ", defaultLayout(), "x")!;
    expect(lib.layouts.at(-1)!.name).toBe("edit 2");
    expect(uniqueLayoutName(lib, "edit")).toBe("edit 3");
    expect(renameLayout(lib, "id0", "EDIT").layouts[1].name).toBe("EDIT");
    const long = "L".repeat(60);
    expect(uniqueLayoutName(libraryWith(long), long)).toBe(`${"L".repeat(58)} 2`);
    expect(uniqueLayoutName(lib, "   ")).toBe("Layout");
  });

  it("refuses a 25th layout and leaves default alone", () => {
    const full = libraryWith(...Array.from({ length: 23 }, (_, i) => `L${i}`));
    expect(full.layouts).toHaveLength(24);
    expect(addLayout(full, "one more", defaultLayout(), "z")).toBeNull();
    expect(addLayout(libraryWith("A"), "B", defaultLayout(), "id0")).toBeNull();
    for (const changed of [
      renameLayout(full, "default", "Mine"),
      removeLayout(full, "default"),
      renameLayout(full, "id0", "  "),
      renameLayout(full, "nope", "x"),
      removeLayout(full, "nope"),
    ]) {
      expect(changed).toBe(full);
    }
    const removed = removeLayout(full, full.active);
    expect(removed.active).toBe("default");
  });

  it("adopts the account's library only when nothing local is unsynced", () => {
    const local = libraryWith("Local");
    const account = libraryForAccount(libraryWith("Remote"));
    expect(adoptAccountLibrary({ library: local, unsynced: true }, account)).toEqual({ library: local, adopt: false });
    const adopted = adoptAccountLibrary({ library: local, unsynced: false }, account);
    expect(adopted.adopt).toBe(true);
    expect(adopted.library.layouts.map((e) => e.name)).toEqual(["Default", "Remote"]);
    expect(adoptAccountLibrary({ library: local, unsynced: false }, null)).toEqual({ library: local, adopt: false });
    expect(adoptAccountLibrary({ library: local, unsynced: false }, { layouts: 3 })).toEqual({ library: local, adopt: false });
  });
});
