// The layout library: named layouts kept locally and on the account. Every
// refused change returns the library it was given, so callers can tell by
// identity that nothing changed.
import { DEFAULT_VIEW_STATE, defaultLayout, layoutFromJson, layoutToFile, withView, type LayoutFile, type WorkspaceLayout } from "./layout";

export interface LayoutEntry {
  id: string;
  name: string;
  layout: WorkspaceLayout;
}

export interface LayoutLibrary {
  active: string;
  layouts: LayoutEntry[];
}

export type AccountLayoutFile = Omit<LayoutFile, "view">;

export interface AccountLibrary {
  active: string;
  layouts: { id: string; name: string; layout: AccountLayoutFile }[];
}

export interface StoredLibrary {
  library: AccountLibrary;
  unsynced: boolean;
}

export const DEFAULT_LAYOUT_ID = "default";
export const DEFAULT_LAYOUT_NAME = "Default";
export const MAX_LAYOUTS = 24;
export const MAX_LAYOUT_NAME = 60;

export function cleanLayoutName(name: unknown): string {
  if (typeof name !== "string") return "";
  return name.trim().replace(/\s+/g, " ").slice(0, MAX_LAYOUT_NAME);
}

const withDefaultView = (layout: WorkspaceLayout) => withView(layout, DEFAULT_VIEW_STATE);

export function normalizeLibrary(value: unknown): LayoutLibrary | null {
  if (typeof value !== "object" || value === null) return null;
  const v = value as { active?: unknown; layouts?: unknown };
  if (!Array.isArray(v.layouts)) return null;
  const kept: LayoutEntry[] = [];
  const ids = new Set<string>();
  for (const item of v.layouts) {
    if (typeof item !== "object" || item === null) continue;
    const e = item as { id?: unknown; name?: unknown; layout?: unknown };
    if (typeof e.id !== "string" || e.id === "" || ids.has(e.id)) continue;
    const name = cleanLayoutName(e.name);
    if (name === "") continue;
    const layout = layoutFromJson(e.layout);
    if (!layout) continue;
    ids.add(e.id);
    kept.push({
      id: e.id,
      name: e.id === DEFAULT_LAYOUT_ID ? DEFAULT_LAYOUT_NAME : name,
      layout: withDefaultView(layout),
    });
  }
  if (!ids.has(DEFAULT_LAYOUT_ID)) {
    // The factory layout stands in for a missing default entry.
    kept.unshift({ id: DEFAULT_LAYOUT_ID, name: DEFAULT_LAYOUT_NAME, layout: defaultLayout() });
  }
  const layouts = kept.slice(0, MAX_LAYOUTS);
  const active = typeof v.active === "string" && layouts.some((e) => e.id === v.active) ? v.active : DEFAULT_LAYOUT_ID;
  return { active, layouts };
}

export function libraryForAccount(library: LayoutLibrary): AccountLibrary {
  return {
    active: library.active,
    layouts: library.layouts.map((e) => {
      const { view: _view, ...rest } = layoutToFile(e.layout);
      return { id: e.id, name: e.name, layout: rest };
    }),
  };
}

export function activeLayoutEntry(library: LayoutLibrary): LayoutEntry {
  return library.layouts.find((e) => e.id === library.active) ?? library.layouts[0];
}

export function saveIntoActive(library: LayoutLibrary, layout: WorkspaceLayout): LayoutLibrary {
  const active = activeLayoutEntry(library);
  return {
    ...library,
    layouts: library.layouts.map((e) => (e === active ? { ...e, layout: withDefaultView(layout) } : e)),
  };
}

export function switchLayout(library: LayoutLibrary, id: string): LayoutLibrary {
  if (library.active === id || !library.layouts.some((e) => e.id === id)) return library;
  return { ...library, active: id };
}

export function uniqueLayoutName(library: LayoutLibrary, name: string, leaveOut?: string): string {
  const taken = new Set(library.layouts.filter((e) => e.id !== leaveOut).map((e) => e.name.toLowerCase()));
  const base = cleanLayoutName(name) || "Layout";
  if (!taken.has(base.toLowerCase())) return base;
  for (let n = 2; ; n++) {
    const suffix = String(n);
    const candidate = `${base.slice(0, MAX_LAYOUT_NAME - suffix.length - 1)} ${suffix}`;
    if (!taken.has(candidate.toLowerCase())) return candidate;
  }
}

export function addLayout(library: LayoutLibrary, name: string, layout: WorkspaceLayout, id: string): LayoutLibrary | null {
  if (library.layouts.length >= MAX_LAYOUTS || library.layouts.some((e) => e.id === id)) return null;
  const entry = { id, name: uniqueLayoutName(library, name), layout: withDefaultView(layout) };
  return { active: id, layouts: [...library.layouts, entry] };
}

export function renameLayout(library: LayoutLibrary, id: string, name: string): LayoutLibrary {
  if (id === DEFAULT_LAYOUT_ID || cleanLayoutName(name) === "") return library;
  if (!library.layouts.some((e) => e.id === id)) return library;
  const next = uniqueLayoutName(library, name, id);
  return { ...library, layouts: library.layouts.map((e) => (e.id === id ? { ...e, name: next } : e)) };
}

export function removeLayout(library: LayoutLibrary, id: string): LayoutLibrary {
  if (id === DEFAULT_LAYOUT_ID || !library.layouts.some((e) => e.id === id)) return library;
  return {
    active: library.active === id ? DEFAULT_LAYOUT_ID : library.active,
    layouts: library.layouts.filter((e) => e.id !== id),
  };
}

export function adoptAccountLibrary(
  local: { library: LayoutLibrary; unsynced: boolean },
  accountValue: unknown,
): { library: LayoutLibrary; adopt: boolean } {
  if (local.unsynced) return { library: local.library, adopt: false };
  const account = accountValue === null || accountValue === undefined ? null : normalizeLibrary(accountValue);
  return account ? { library: account, adopt: true } : { library: local.library, adopt: false };
}
