// Which header buttons show and how they are labelled.
import { reportError } from "../../telemetry/reportError";

export interface ToolbarPrefs {
  showIcons: boolean;
  showLabels: boolean;
  showKeys: boolean;
  hidden: string[];
}

export const TOOLBAR_STORAGE_KEY = "tolvo-wrenly-toolbar";

export const TOOLBAR_ITEMS: readonly { id: string; label: string; note?: string }[] = [
  { id: "select", label: "Select" },
  { id: "blade", label: "Blade" },
  { id: "trim", label: "Trim" },
  { id: "position", label: "Position", note: "Final Cut Pro only" },
  { id: "segment-modes", label: "Splice / Overwrite", note: "Avid Media Composer only" },
  { id: "snap", label: "Snap" },
  { id: "transition", label: "Transition" },
  { id: "undo-redo", label: "Undo / Redo" },
  { id: "export", label: "Export" },
  { id: "inspector", label: "Inspector" },
  { id: "deliverables", label: "Deliverables" },
  { id: "assistant", label: "Assistant", note: "desktop app only" },
];

const KNOWN = new Set(TOOLBAR_ITEMS.map((i) => i.id));

export const defaultToolbarPrefs = (): ToolbarPrefs => ({ showIcons: true, showLabels: true, showKeys: true, hidden: [] });

const isTextList = (v: unknown): v is string[] => Array.isArray(v) && v.every((x) => typeof x === "string");
const known = (ids: string[]) => ids.filter((id) => KNOWN.has(id));

export function ensureToolbarLabel(prefs: ToolbarPrefs): ToolbarPrefs {
  return prefs.showIcons || prefs.showLabels || prefs.showKeys ? prefs : { ...prefs, showIcons: true };
}

export function toggleToolbarItem(prefs: ToolbarPrefs, id: string): ToolbarPrefs {
  const hidden = prefs.hidden.includes(id) ? prefs.hidden.filter((h) => h !== id) : [...prefs.hidden, id];
  return { ...prefs, hidden };
}

export function parseToolbarPrefs(text: string | null): ToolbarPrefs {
  if (text === null || text === "") return defaultToolbarPrefs();
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch (error) {
    reportError(error, { operation: "toolbar-prefs.parseToolbarPrefs" });
    return defaultToolbarPrefs();
  }
  if (typeof value !== "object" || value === null) return defaultToolbarPrefs();
  const v = value as Record<string, unknown>;
  if (typeof v.showIcons === "boolean" && typeof v.showLabels === "boolean" && typeof v.showKeys === "boolean" && isTextList(v.hidden)) {
    return ensureToolbarLabel({ showIcons: v.showIcons, showLabels: v.showLabels, showKeys: v.showKeys, hidden: known(v.hidden) });
  }
  if ((v.labelMode === "icons" || v.labelMode === "labels" || v.labelMode === "labels+keys") && isTextList(v.hidden)) {
    return {
      showIcons: true,
      showLabels: v.labelMode !== "icons",
      showKeys: v.labelMode === "labels+keys",
      hidden: known(v.hidden),
    };
  }
  return defaultToolbarPrefs();
}

/** What the workspace's setter does: keep a label, store it, and answer the value to make current. */
export function saveToolbarPrefs(prefs: ToolbarPrefs, write: (key: string, text: string) => unknown): ToolbarPrefs {
  const next = ensureToolbarLabel(prefs);
  try {
    write(TOOLBAR_STORAGE_KEY, JSON.stringify(next));
  } catch {
    // A full or missing storage keeps the preferences for this session only.
  }
  return next;
}
