// The backup dialog's texts and folder list, as plain functions.
export interface MediaFolder {
  id: string;
  name: string;
  kind: string;
  department?: string | null;
  mediaCount: number;
}

export const clipCountText = (n: number) => (n === 1 ? "1 clip" : `${n} clips`);

export function folderLine(folder: MediaFolder): string {
  const who = folder.kind === "department" ? `Everyone in ${folder.department || "this department"}` : "Only people granted this folder";
  const count = folder.mediaCount > 0 ? ` · ${folder.mediaCount} ${folder.mediaCount === 1 ? "item" : "items"}` : "";
  return who + count;
}

export const folderIcon = (folder: MediaFolder) => (folder.kind === "department" ? "🏷" : "📁");

/** The folders of an OK answer; anything unreadable counts as none. */
export function readFolders(body: unknown): MediaFolder[] {
  const data = body && typeof body === "object" ? (body as { data?: unknown }).data : undefined;
  if (!Array.isArray(data)) return [];
  return data
    .filter(
      (f): f is MediaFolder =>
        !!f && typeof f === "object" && typeof (f as MediaFolder).id === "string" && typeof (f as MediaFolder).name === "string",
    )
    .map((f) => ({ ...f, mediaCount: typeof f.mediaCount === "number" ? f.mediaCount : 0 }));
}
