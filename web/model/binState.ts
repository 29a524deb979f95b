// The bin's folder tree: one immutable value. Every function answers a new
// state, or the very same state when nothing changes.

export interface BinFolder {
  id: string;
  name: string;
  parentId: string | null;
}

export interface BinState {
  folders: BinFolder[];
  assignments: Record<string, string>;
  /** Project takes automatic filing has already handled. */
  autoFiled?: string[];
}

export type BinRow =
  { type: "folder"; folder: BinFolder; depth: number; collapsed: boolean } | { type: "asset"; assetId: string; depth: number };

export interface FootageScene {
  id: string;
  sceneNumber: number | string;
  title?: string | null;
}

export interface FootageTimeline {
  id: string;
  name?: string | null;
  version: number | string;
  sceneId?: string | null;
}

export interface FootageTakeRef {
  id: string;
  sceneId?: string | null;
  timelineId?: string | null;
}

export interface FootageListing {
  takes: FootageTakeRef[];
  scenes: FootageScene[];
  timelines: FootageTimeline[];
}

const SEQUENCE_PREFIX = "seq:";

export function sequenceBinItemId(sequenceId: string): string {
  return SEQUENCE_PREFIX + sequenceId;
}

export function isSequenceBinItem(id: string): boolean {
  return id.startsWith(SEQUENCE_PREFIX);
}

export function sequenceIdOfBinItem(id: string): string | null {
  if (!isSequenceBinItem(id) || id.length === SEQUENCE_PREFIX.length) return null;
  return id.slice(SEQUENCE_PREFIX.length);
}

export function emptyBinState(): BinState {
  return { folders: [], assignments: {} };
}

export function findBinFolder(state: BinState, id: string): BinFolder | null {
  return state.folders.find((f) => f.id === id) ?? null;
}

export function addBinFolder(state: BinState, id: string, name: string, parentId: string | null = null): BinState {
  if (findBinFolder(state, id)) return state;
  const parent = parentId !== null && findBinFolder(state, parentId) ? parentId : null;
  const folder: BinFolder = { id, name: name.trim() || "Bin", parentId: parent };
  return { ...state, folders: [...state.folders, folder] };
}

export function renameBinFolder(state: BinState, id: string, name: string): BinState {
  const trimmed = name.trim();
  if (trimmed === "" || !findBinFolder(state, id)) return state;
  return { ...state, folders: state.folders.map((f) => (f.id === id ? { ...f, name: trimmed } : f)) };
}

export function removeBinFolder(state: BinState, id: string): BinState {
  const folder = findBinFolder(state, id);
  if (!folder) return state;
  const folders = state.folders.filter((f) => f.id !== id).map((f) => (f.parentId === id ? { ...f, parentId: folder.parentId } : f));
  const assignments: Record<string, string> = {};
  for (const [item, target] of Object.entries(state.assignments)) {
    if (target !== id) assignments[item] = target;
    else if (folder.parentId !== null) assignments[item] = folder.parentId;
  }
  return { ...state, folders, assignments };
}

export function fileBinItem(state: BinState, itemId: string, folderId: string | null): BinState {
  if (folderId !== null && !findBinFolder(state, folderId)) return state;
  if (folderId === null) {
    if (!(itemId in state.assignments)) return state;
    const { [itemId]: _dropped, ...rest } = state.assignments;
    return { ...state, assignments: rest };
  }
  if (state.assignments[itemId] === folderId) return state;
  return { ...state, assignments: { ...state.assignments, [itemId]: folderId } };
}

export function pruneBinAssignments(state: BinState, keepIds: ReadonlySet<string>): BinState {
  const entries = Object.entries(state.assignments);
  const kept = entries.filter(([item]) => keepIds.has(item));
  if (kept.length === entries.length) return state;
  return { ...state, assignments: Object.fromEntries(kept) };
}

const nameOrder = new Intl.Collator(undefined, { numeric: true });

export function binTreeRows(state: BinState, orderedItemIds: readonly string[], collapsedIds: ReadonlySet<string>): BinRow[] {
  const known = new Set(state.folders.map((f) => f.id));
  const itemsIn = new Map<string | null, string[]>();
  const orphans: string[] = [];
  for (const item of orderedItemIds) {
    const target = state.assignments[item];
    const key = target === undefined ? null : known.has(target) ? target : undefined;
    if (key === undefined) {
      orphans.push(item);
      continue;
    }
    const list = itemsIn.get(key);
    if (list) list.push(item);
    else itemsIn.set(key, [item]);
  }
  const rows: BinRow[] = [];
  const visiting = new Set<string>();
  const walk = (parent: string | null, depth: number): void => {
    const children = state.folders.filter((f) => f.parentId === parent).sort((a, b) => nameOrder.compare(a.name, b.name));
    for (const f of children) {
      // A parent cycle in stored state must not loop forever.
      if (visiting.has(f.id)) continue;
      const collapsed = collapsedIds.has(f.id);
      rows.push({ type: "folder", folder: f, depth, collapsed });
      if (collapsed) continue;
      visiting.add(f.id);
      walk(f.id, depth + 1);
      visiting.delete(f.id);
      for (const item of itemsIn.get(f.id) ?? []) rows.push({ type: "asset", assetId: item, depth: depth + 1 });
    }
  };
  walk(null, 0);
  for (const item of itemsIn.get(null) ?? []) rows.push({ type: "asset", assetId: item, depth: 0 });
  for (const item of orphans) rows.push({ type: "asset", assetId: item, depth: 0 });
  return rows;
}

// ---- Automatic filing of project takes ----

export const AUTO_FOLDER_NAME_MAX = 120;
export const SCENES_FOLDER: BinFolder = { id: "auto:scenes", name: "Scenes", parentId: null };
export const UNSORTED_TAKES_FOLDER: BinFolder = { id: "auto:unsorted", name: "Unsorted takes", parentId: "auto:scenes" };

function capName(name: string): string {
  const chars = [...name];
  return chars.length > AUTO_FOLDER_NAME_MAX ? chars.slice(0, AUTO_FOLDER_NAME_MAX - 1).join("") + "…" : name;
}

export function sceneFolderName(scene: FootageScene): string {
  const title = typeof scene.title === "string" ? scene.title.trim() : "";
  return capName(title ? `Scene ${scene.sceneNumber} · ${title}` : `Scene ${scene.sceneNumber}`);
}

export function timelineFolderName(timeline: FootageTimeline): string {
  const name = typeof timeline.name === "string" ? timeline.name.trim() : "";
  return capName(name ? `Timeline · ${name}` : `Timeline v${timeline.version}`);
}

function folderPath(take: FootageTakeRef, footage: FootageListing): BinFolder[] {
  const timeline = take.timelineId ? footage.timelines.find((t) => t.id === take.timelineId) : undefined;
  const sceneId = timeline?.sceneId ?? take.sceneId;
  const scene = sceneId ? footage.scenes.find((s) => s.id === sceneId) : undefined;
  if (!scene) return [SCENES_FOLDER, UNSORTED_TAKES_FOLDER];
  const sceneFolder: BinFolder = { id: `auto:scene:${scene.id}`, name: sceneFolderName(scene), parentId: SCENES_FOLDER.id };
  if (!timeline) return [SCENES_FOLDER, sceneFolder];
  const timelineFolder: BinFolder = {
    id: `auto:timeline:${timeline.id}`,
    name: timelineFolderName(timeline),
    parentId: sceneFolder.id,
  };
  return [SCENES_FOLDER, sceneFolder, timelineFolder];
}

export function autoFileTakes(state: BinState, footage: FootageListing): BinState {
  const takeIds = new Set(footage.takes.map((t) => t.id));
  const previous = state.autoFiled ?? [];
  const filed = previous.filter((id) => takeIds.has(id));
  let changed = filed.length !== previous.length;
  const filedSet = new Set(filed);
  let next = state;
  for (const take of footage.takes) {
    if (filedSet.has(take.id)) continue;
    filedSet.add(take.id);
    filed.push(take.id);
    changed = true;
    if (take.id in next.assignments) continue;
    const path = folderPath(take, footage);
    for (const f of path) next = addBinFolder(next, f.id, f.name, f.parentId);
    next = fileBinItem(next, take.id, path[path.length - 1].id);
  }
  if (!changed) return state;
  return { ...next, autoFiled: filed };
}
