// The keymap editor's rules: which key presses record a chord, which
// commands a filter keeps, and which other commands share a row's key.
import { commandById, commandsByCategory, type CommandCategory, type TimelineCommand } from "./registry";
import type { OverrideBinding } from "./keymaps";
import { bindingsForCommand, findKeyConflicts, type KeyOverrides } from "./overrides";

export const RECORD_IGNORED_KEYS: readonly string[] = ["Shift", "Control", "Alt", "Meta", "CapsLock"];

export interface RecordedKey {
  key: string;
  code?: string;
  ctrlKey?: boolean;
  metaKey?: boolean;
  altKey?: boolean;
  shiftKey?: boolean;
}

/** The chord a key press records, or null for a modifier pressed alone. */
export function recordBinding(event: RecordedKey): OverrideBinding | null {
  if (RECORD_IGNORED_KEYS.includes(event.key)) return null;
  const binding: OverrideBinding = { key: event.key, shift: event.shiftKey === true };
  if (event.ctrlKey || event.metaKey) binding.cmdOrCtrl = true;
  if (event.altKey) {
    binding.alt = true;
    if (event.code) binding.code = event.code;
  }
  return binding;
}

export function filterCommandGroups(filter: string): { category: CommandCategory; commands: TimelineCommand[] }[] {
  const f = filter.trim().toLowerCase();
  return commandsByCategory()
    .map((g) => ({
      category: g.category,
      commands: f === "" ? g.commands : g.commands.filter((c) => [c.label, c.description, c.id].some((t) => t.toLowerCase().includes(f))),
    }))
    .filter((g) => g.commands.length > 0);
}

/** Labels of the other commands the row's first chord also runs. */
export function conflictLabels(profileId: string, overrides: KeyOverrides, commandId: string): string[] {
  const first = bindingsForCommand(profileId, overrides, commandId)[0];
  if (!first) return [];
  return findKeyConflicts(profileId, overrides, commandId, first).map((id) => commandById(id)?.label ?? id);
}
