// The program's own shell commands, as the page calls them: each one's
// arguments (in the order the shell reads them) and its reply. The shell's
// side is one table too (shell/src/lib/commands/dispatch.cpp); a test holds the two
// equal. Call the commands through `shellCall` and `shellCallRaw` only.
import { invoke, invokeRaw } from "./ipc";

/** Arguments and reply of each command that takes a JSON argument object. */
export interface ShellCommands {
  /** Appends one line to the diagnostic log. */
  diag_log: { args: { line: string }; reply: null };
  /** The log's path and its last `maxBytes` bytes. */
  diag_read: { args: { maxBytes: number }; reply: [path: string, tail: string] };
  /** The file's size in bytes. */
  stat_file: { args: { path: string }; reply: number };
  /** `len` bytes of the file from `offset`, through the shell's pool of open files. */
  read_range: { args: { path: string; offset: number; len: number }; reply: Uint8Array };
  /** Closes the pool's handle of the file, if it has one. */
  close_file: { args: { path: string }; reply: null };
  /** PUTs the file's bytes to the URL. */
  upload_file: { args: { path: string; url: string; contentType: string }; reply: null };
  /** Opens the inspector of the calling window's webview. */
  open_devtools: { args: Record<never, never>; reply: null };
  telemetry_put: { args: { bucket: string; id: string; text: string }; reply: null };
  /** Every entry of the bucket as [id, text, stored at ms], removing none. */
  telemetry_take: { args: { bucket: string }; reply: [id: string, text: string, storedAtMs: number][] };
  telemetry_remove: { args: { bucket: string; id: string }; reply: null };
  /** Version, build, OS version and device. */
  telemetry_identity: { args: Record<never, never>; reply: string[] };
  /** A bookmark text per path, or null where the platform keeps none. */
  bookmark_paths: { args: { paths: string[] }; reply: (string | null)[] };
  restore_bookmarks: { args: { bookmarks: string[] }; reply: (string | null)[] };
  /** The native path of a file a dialog picked. */
  adopt_picked_file: { args: { picked: string }; reply: string };
  /** Renders a plan with the shell's ffmpeg; answers the path written. */
  run_sidecar_render: { args: { planJson: string; mediaMapJson: string; output: string }; reply: string };
  /** An H.264 copy of the file; answers its path. */
  run_sidecar_transcode: { args: { input: string }; reply: string };
}

/** Commands whose body is raw bytes, with their arguments in request headers. */
export interface ShellRawCommands {
  /** Writes the body to the file at `path` (percent-encoded). */
  write_file: { headers: { path: string }; reply: null };
}

/** Each command's argument names, in the order the shell reads them (for raw commands, its headers). */
export const SHELL_COMMAND_ARGS: {
  [C in keyof ShellCommands]: readonly (keyof ShellCommands[C]["args"])[];
} & { [C in keyof ShellRawCommands]: readonly (keyof ShellRawCommands[C]["headers"])[] } = {
  diag_log: ["line"],
  diag_read: ["maxBytes"],
  stat_file: ["path"],
  read_range: ["path", "offset", "len"],
  close_file: ["path"],
  write_file: ["path"],
  upload_file: ["path", "url", "contentType"],
  open_devtools: [],
  telemetry_put: ["bucket", "id", "text"],
  telemetry_take: ["bucket"],
  telemetry_remove: ["bucket", "id"],
  telemetry_identity: [],
  bookmark_paths: ["paths"],
  restore_bookmarks: ["bookmarks"],
  adopt_picked_file: ["picked"],
  run_sidecar_render: ["planJson", "mediaMapJson", "output"],
  run_sidecar_transcode: ["input"],
};

type ArgsOf<C extends keyof ShellCommands> = keyof ShellCommands[C]["args"] extends never ? [] : [args: ShellCommands[C]["args"]];

/** Calls a command with its arguments; rejects with the shell's refusal text. */
export function shellCall<C extends keyof ShellCommands>(command: C, ...args: ArgsOf<C>): Promise<ShellCommands[C]["reply"]> {
  return invoke<ShellCommands[C]["reply"]>(command, args[0]);
}

/** Calls a command so that the call still reaches the shell when the page unloads meanwhile. */
export function shellCallKeepalive<C extends keyof ShellCommands>(command: C, ...args: ArgsOf<C>): Promise<ShellCommands[C]["reply"]> {
  return invoke<ShellCommands[C]["reply"]>(command, args[0], { keepalive: true });
}

/** Calls a raw-bytes command. */
export function shellCallRaw<C extends keyof ShellRawCommands>(
  command: C,
  body: Uint8Array,
  headers: ShellRawCommands[C]["headers"],
): Promise<ShellRawCommands[C]["reply"]> {
  return invokeRaw<ShellRawCommands[C]["reply"]>(command, body, { ...headers });
}
