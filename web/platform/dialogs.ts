// Native file dialogs and the message box.
import { invoke } from "./ipc";

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export interface OpenDialogOptions {
  title?: string;
  multiple?: boolean;
  /** Choose a folder instead of files. */
  directory?: boolean;
  filters?: DialogFilter[];
  defaultPath?: string;
}

export interface SaveDialogOptions {
  title?: string;
  /** A file name, or a path whose folder the dialog opens in. */
  defaultPath?: string;
  filters?: DialogFilter[];
}

/** The picked path, the picked paths when `multiple`, or null when cancelled. */
export function openDialog(options: OpenDialogOptions = {}): Promise<string | string[] | null> {
  return invoke("plugin:dialog|open", { ...options });
}

/** The chosen path, or null when cancelled. */
export function saveDialog(options: SaveDialogOptions = {}): Promise<string | null> {
  return invoke("plugin:dialog|save", { ...options });
}

export type MessageButtons =
  | "Ok"
  | "OkCancel"
  | "YesNo"
  | "YesNoCancel"
  | { ok: string }
  | { ok: string; cancel: string }
  | { yes: string; no: string }
  | { yes: string; no: string; cancel: string };

export interface MessageOptions {
  title?: string;
  kind?: "info" | "warning" | "error";
  buttons?: MessageButtons;
}

/**
 * Shows a message box and resolves with the chosen button: "Ok", "Cancel",
 * "Yes" or "No" for the standard sets, the label itself for custom labels.
 * Closing the box answers its first cautious button (Cancel, else No).
 */
export function messageBox(message: string, options: MessageOptions = {}): Promise<string> {
  return invoke("plugin:dialog|message", { message, ...options });
}

/** An OK / Cancel question; true for OK. */
export async function confirmBox(
  message: string,
  options: { title?: string; kind?: MessageOptions["kind"]; okLabel?: string; cancelLabel?: string } = {},
): Promise<boolean> {
  const custom = options.okLabel !== undefined || options.cancelLabel !== undefined;
  const ok = options.okLabel ?? "OK";
  const buttons: MessageButtons = custom ? { ok, cancel: options.cancelLabel ?? "Cancel" } : "OkCancel";
  const answer = await messageBox(message, { title: options.title, kind: options.kind ?? "warning", buttons });
  return custom ? answer === ok : answer === "Ok";
}
