// What the editor needs of the desktop shell's file services; the page root
// supplies the shell's implementation, tests a fake.

/** A lazy view of a local file; each range is read on demand. */
export interface NativeFileBlob {
  path: string;
  size: number;
  slice(start: number, end: number): { arrayBuffer(): Promise<ArrayBuffer> };
}

export interface SaveFileOptions {
  title: string;
  defaultName: string;
  extension: string;
  formatLabel: string;
}

export interface PickFileOptions {
  title: string;
  filters: { name: string; extensions: string[] }[];
  /** The folder the dialog opens in. */
  folder?: string;
}

export interface NativeAdapter {
  openPath(path: string): Promise<NativeFileBlob>;
  pickPaths(): Promise<string[] | null>;
  /** One file from the open dialog, as a native path; null when cancelled. */
  pickFile?(options: PickFileOptions): Promise<string | null>;
  transcodeFile?(path: string): Promise<string>;
  writeFileBytes?(path: string, bytes: Uint8Array): Promise<void>;
  uploadFile?(path: string, url: string, contentType: string): Promise<void>;
  saveFilePath?(options: SaveFileOptions): Promise<string | null>;
  pickDirectory?(title: string): Promise<string | null>;
  revealPath?(path: string): Promise<void>;
  revealLabel: string;
}
