// The editor store's door to the shell: local files read in ranges, the file
// dialogs, the ffmpeg transcode, file writes and uploads.
import type { NativeAdapter, NativeFileBlob as NativeFileBlobShape, PickFileOptions, SaveFileOptions } from "../store/ports";
import { baseName, withFlight } from "../telemetry/entryPoints";
import { openDialog, saveDialog } from "../platform/dialogs";
import { shellCall, shellCallRaw } from "../platform/shellCommands";
import { revealItemInDir } from "../platform/opener";
import { saveBookmarks } from "./bookmarks";

/** The name under which the desktop page presents itself to the service. */
export const REVEAL_LABEL = "Show in folder";

export const IMPORT_DIALOG = {
  multiple: true,
  title: "Import footage",
  filters: [{ name: "Video", extensions: ["mp4", "mov", "m4v", "webm"] }],
};

/**
 * A local file read through the shell. `size` is what stat_file said when the
 * view was made; whoever expects the file to have changed opens a new view.
 */
export class NativeFileBlob implements NativeFileBlobShape {
  constructor(
    readonly path: string,
    readonly size: number,
  ) {}

  // Either end may be left out, as with a Blob: the whole file from start.
  slice(start = 0, end = this.size): { arrayBuffer(): Promise<ArrayBuffer> } {
    const s = Math.max(0, start);
    const e = Math.min(this.size, end);
    const path = this.path;
    return {
      async arrayBuffer(): Promise<ArrayBuffer> {
        if (!(e > s)) return new ArrayBuffer(0);
        const bytes = await shellCall("read_range", { path, offset: s, len: e - s });
        return bytes.buffer.byteLength === bytes.byteLength ? (bytes.buffer as ArrayBuffer) : (bytes.slice().buffer as ArrayBuffer);
      },
    };
  }
}

export async function openPath(path: string): Promise<NativeFileBlob> {
  // stat_file answers the size as a bare number.
  const size = await shellCall("stat_file", { path });
  return new NativeFileBlob(path, size);
}

export async function pickPaths(): Promise<string[] | null> {
  const answer = await openDialog(IMPORT_DIALOG);
  if (answer === null || answer === undefined) return null;
  const picks = typeof answer === "string" ? [answer] : answer;
  // Two round trips that do little here (a path stays a path; this shell
  // issues no bookmarks) but keep the page's import the same on platforms whose
  // dialogs answer URLs and whose picked files stay readable only by bookmark.
  const paths = await Promise.all(picks.map((picked) => shellCall("adopt_picked_file", { picked })));
  void saveBookmarks(paths);
  return paths;
}

export async function pickFile(options: PickFileOptions): Promise<string | null> {
  const answer = await openDialog({ title: options.title, filters: options.filters, defaultPath: options.folder });
  const picked = Array.isArray(answer) ? answer[0] : answer;
  if (typeof picked !== "string" || picked === "") return null;
  const path = await shellCall("adopt_picked_file", { picked });
  void saveBookmarks([path]);
  return path;
}

export function transcodeFile(path: string): Promise<string> {
  return withFlight("wrenly.media.transcode", { file_name: baseName(path) }, () => shellCall("run_sidecar_transcode", { input: path }));
}

export async function writeFileBytes(path: string, bytes: Uint8Array): Promise<void> {
  await withFlight("wrenly.export.write", { file_name: baseName(path), bytes: bytes.byteLength }, () =>
    shellCallRaw("write_file", bytes, { path: encodeURIComponent(path) }),
  );
}

export async function uploadFile(path: string, url: string, contentType: string): Promise<void> {
  await withFlight("wrenly.backup.upload", { file_name: baseName(path), content_type: contentType }, () =>
    shellCall("upload_file", { path, url, contentType }),
  );
}

export async function saveFilePath(options: SaveFileOptions): Promise<string | null> {
  const answer = await saveDialog({
    title: options.title,
    defaultPath: options.defaultName,
    filters: [{ name: options.formatLabel, extensions: [options.extension] }],
  });
  return typeof answer === "string" ? answer : null;
}

export async function pickDirectory(title: string): Promise<string | null> {
  const answer = await openDialog({ directory: true, title });
  return typeof answer === "string" ? answer : null;
}

export async function revealPath(path: string): Promise<void> {
  await revealItemInDir([path]);
}

export const nativeAdapter: NativeAdapter = {
  openPath,
  pickPaths,
  pickFile,
  transcodeFile,
  writeFileBytes,
  uploadFile,
  saveFilePath,
  pickDirectory,
  revealPath,
  revealLabel: REVEAL_LABEL,
};
