// The bin panel's rules as plain functions: item order, click selection,
// drag ids, filing, keys, label choices, backup candidates and the titles
// that name keys.
import { formatBinding, modifierLabel, type PlatformStyle } from "../../commands/display";
import type { ResolverEntry } from "../../store";
import { fileBinItem, isSequenceBinItem, sequenceBinItemId, type BinRow, type BinState } from "../../model/binState";
import { toggledLabelColor } from "../../model/binLabels";

/** Sequences, then the bin's own entries, then project takes by rank. */
export function binItemOrder(
  bin: readonly ResolverEntry[],
  footageRank: (id: string) => number | undefined,
  sequenceIds: readonly string[],
): string[] {
  const own: string[] = [];
  const takes: { id: string; rank: number }[] = [];
  for (const e of bin) {
    const rank = footageRank(e.record.assetId);
    if (rank === undefined) own.push(e.record.assetId);
    else takes.push({ id: e.record.assetId, rank });
  }
  takes.sort((a, b) => a.rank - b.rank);
  return [...sequenceIds.map(sequenceBinItemId), ...own, ...takes.map((t) => t.id)];
}

/** Asset rows in row order: no sequence items, nothing inside collapsed folders. */
export function visibleAssets(rows: readonly BinRow[]): string[] {
  return rows.flatMap((r) => (r.type === "asset" && !isSequenceBinItem(r.assetId) ? [r.assetId] : []));
}

export interface SelectionState {
  multi: ReadonlySet<string>;
  anchor: string | null;
}

export interface ClickInput {
  id: string;
  shift: boolean;
  mod: boolean;
  detail: number;
  selectedBinId: string | null;
  renamePending: boolean;
  visible: readonly string[];
}

/** The selection after a click on an asset, and what onSelect is called with. */
export function clickSelection(state: SelectionState, c: ClickInput): SelectionState & { select: string | null } {
  const plain = !c.shift && !c.mod && c.detail <= 1;
  if (plain && c.id === c.selectedBinId && state.multi.size <= 1 && !c.renamePending) {
    return { multi: new Set(), anchor: null, select: null };
  }
  if (c.shift && state.anchor !== null) {
    const a = c.visible.indexOf(state.anchor);
    const b = c.visible.indexOf(c.id);
    if (a >= 0 && b >= 0) {
      const [from, to] = a <= b ? [a, b] : [b, a];
      return { multi: new Set(c.visible.slice(from, to + 1)), anchor: state.anchor, select: c.id };
    }
  }
  let multi: Set<string>;
  if (c.mod) {
    multi = new Set(state.multi);
    if (multi.has(c.id)) multi.delete(c.id);
    else multi.add(c.id);
  } else multi = new Set([c.id]);
  return { multi, anchor: c.id, select: c.id };
}

export function dragIdsOf(id: string, multi: ReadonlySet<string>): string[] {
  if (isSequenceBinItem(id)) return [id];
  return multi.has(id) ? [...multi] : [id];
}

export function fileItems(state: BinState, ids: readonly string[], folderId: string | null): BinState {
  return ids.reduce((s, id) => fileBinItem(s, id, folderId), state);
}

const isLocal = (e: ResolverEntry) =>
  e.record.origin.kind !== "take" && e.record.origin.kind !== "project-media" && !e.record.projectMediaId;

/** The local clips of the selection, else every local clip; and whether the selection held any. */
export function backupCandidates(
  bin: readonly ResolverEntry[],
  multi: ReadonlySet<string>,
  selectedBinId: string | null,
): { ids: string[]; fromSelection: boolean } {
  const chosen = multi.size > 0 ? multi : new Set(selectedBinId ? [selectedBinId] : []);
  const picked = bin.filter((e) => chosen.has(e.record.assetId) && isLocal(e)).map((e) => e.record.assetId);
  if (picked.length > 0) return { ids: picked, fromSelection: true };
  return { ids: bin.filter(isLocal).map((e) => e.record.assetId), fromSelection: false };
}

export function backupTitle(n: number, fromSelection: boolean): string {
  if (fromSelection) {
    return "Copy the selected footage to the project's storage, so this sequence can be cut on the website or another machine";
  }
  return `Copy all ${n} local clip${n === 1 ? "" : "s"} to the project's storage, so this sequence can be cut on the website or another machine. Select clips first to send only those.`;
}

const chord = (key: string, style: PlatformStyle) => formatBinding({ key, cmdOrCtrl: true }, style);
const deleteKey = (style: PlatformStyle) => formatBinding({ key: style.apple ? "Backspace" : "Delete" }, style);

export function assetRowTitle(style: PlatformStyle): string {
  const mod = modifierLabel("cmdOrCtrl", style);
  const shift = modifierLabel("shift", style);
  return `Click to select, click again to deselect (${mod} multi, ${shift} range) · click the title again to rename · double-click for the source monitor · drag onto a bin or the timeline · ${chord("X", style)}/${chord("V", style)} to cut into the targeted bin · ${deleteKey(style)} removes`;
}

export function tileTitle(label: string, style: PlatformStyle): string {
  return `${label} · click again to deselect · ${modifierLabel("cmdOrCtrl", style)} multi, ${modifierLabel("shift", style)} range · click the title again to rename · drag onto a bin or the timeline`;
}

export function cutTitle(style: PlatformStyle): string {
  return `${chord("V", style)} pastes into the targeted bin · Esc cancels`;
}

export const HAND_DRAG_THRESHOLD = 5;

/** What a key pressed in the bin does; null leaves the key to the window. */
export type BinKeyAction =
  | { kind: "cut"; ids: string[] }
  | { kind: "paste" }
  | { kind: "remove"; ids: string[] }
  | { kind: "drop-cut" }
  | { kind: "rename"; id: string };

export function binKeyAction(
  key: { key: string; mod: boolean },
  state: { selected: string | null; multi: ReadonlySet<string>; cutCount: number },
): BinKeyAction | null {
  const { mod } = key;
  const k = key.key.length === 1 ? key.key.toLowerCase() : key.key;
  const chosen = () => (state.multi.size > 0 ? [...state.multi] : state.selected ? [state.selected] : []);
  if (mod && k === "x") return { kind: "cut", ids: chosen() };
  // Consumed even with nothing cut: a paste meant for the bin must not land on the timeline.
  if (mod && k === "v") return { kind: "paste" };
  // Consumed even with nothing selected, so the window's Delete never removes
  // a timeline clip while the bin has the focus.
  if (!mod && (k === "Backspace" || k === "Delete")) return { kind: "remove", ids: chosen() };
  if (k === "Escape" && state.cutCount > 0) return { kind: "drop-cut" };
  if (!mod && (k === "F2" || k === "Enter") && state.selected && !isSequenceBinItem(state.selected)) {
    return { kind: "rename", id: state.selected };
  }
  return null;
}

/**
 * A label colour chosen for an asset: the whole multi-selection when the
 * asset is in it; a colour they all have already is cleared.
 */
export function labelChoice(
  assetId: string,
  multi: ReadonlySet<string>,
  colorOf: (id: string) => string | null,
  colorId: string | null,
): { targets: string[]; color: string | null } {
  const targets = multi.has(assetId) ? [...multi] : [assetId];
  return { targets, color: colorId === null ? null : toggledLabelColor(targets.map(colorOf), colorId) };
}

/** The item ids an HTML drag carries, or null for data that is not a list of ids. */
export function draggedIds(data: string): string[] | null {
  let ids: unknown;
  try {
    ids = JSON.parse(data);
  } catch {
    return null;
  }
  return Array.isArray(ids) && ids.every((x) => typeof x === "string") ? ids : null;
}

/** The text beside the pointer during a hand drag. */
export function dragGhostText(ids: readonly string[], nameOf: (id: string) => string): string {
  if (ids.length > 1) return `${ids.length} clips`;
  return ids.length === 1 ? nameOf(ids[0]) : "";
}
