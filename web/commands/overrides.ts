// The user's key overrides: per profile, per command, the chords that replace
// the built-in ones. Every function returns a new value.
import { z } from "zod";
import { isKeymapProfileId, resolveProfileId } from "./behavior";
import { defaultBindings, type KeyBinding, type OverrideBinding } from "./keymaps";
import { isTimelineCommand } from "./registry";

export type KeyOverrides = Record<string, Record<string, OverrideBinding[]>>;

export const overrideBindingSchema = z.object({
  key: z.string().min(1).max(32),
  code: z.string().min(1).max(32).optional(),
  cmdOrCtrl: z.boolean().optional(),
  ctrl: z.boolean().optional(),
  alt: z.boolean().optional(),
  shift: z.boolean().optional(),
});

export const keyOverridesSchema = z.record(
  z.string().refine(isKeymapProfileId, { message: "unknown keymap profile" }),
  z.record(z.string().refine(isTimelineCommand, { message: "unknown timeline command" }), z.array(overrideBindingSchema).max(8)),
);

export function parseKeyOverrides(value: unknown): KeyOverrides {
  const parsed = keyOverridesSchema.safeParse(value);
  return parsed.success ? (parsed.data as KeyOverrides) : {};
}

function entriesOf(profileId: string, overrides: KeyOverrides): Record<string, OverrideBinding[]> | undefined {
  const id = resolveProfileId(profileId);
  return Object.prototype.hasOwnProperty.call(overrides, id) ? overrides[id] : undefined;
}

function withoutCommand(b: KeyBinding): OverrideBinding {
  const { command: _command, ...rest } = b;
  return rest;
}

export function hasKeyOverride(profileId: string, overrides: KeyOverrides, commandId: string): boolean {
  const entries = entriesOf(profileId, overrides);
  return entries !== undefined && Object.prototype.hasOwnProperty.call(entries, commandId);
}

export function bindingsForCommand(profileId: string, overrides: KeyOverrides, commandId: string): OverrideBinding[] {
  if (hasKeyOverride(profileId, overrides, commandId)) {
    return entriesOf(profileId, overrides)![commandId].map((b) => ({ ...b }));
  }
  return defaultBindings(profileId)
    .filter((b) => b.command === commandId)
    .map(withoutCommand);
}

/** Overrides first, in the order they were added, then the built-in chords of commands left alone. */
export function effectiveBindings(profileId: string, overrides: KeyOverrides): readonly KeyBinding[] {
  const builtIn = defaultBindings(profileId);
  const entries = entriesOf(profileId, overrides);
  if (!entries || Object.keys(entries).length === 0) return builtIn;
  const out: KeyBinding[] = [];
  for (const [command, list] of Object.entries(entries)) for (const b of list) out.push({ ...b, command });
  for (const b of builtIn) if (!Object.prototype.hasOwnProperty.call(entries, b.command)) out.push(b);
  return out;
}

export function setKeyOverride(
  overrides: KeyOverrides,
  profileId: string,
  commandId: string,
  bindings: readonly OverrideBinding[],
): KeyOverrides {
  const id = resolveProfileId(profileId);
  return { ...overrides, [id]: { ...(overrides[id] ?? {}), [commandId]: bindings.map((b) => ({ ...b })) } };
}

export function removeKeyOverride(overrides: KeyOverrides, profileId: string, commandId: string): KeyOverrides {
  if (!hasKeyOverride(profileId, overrides, commandId)) return overrides;
  const id = resolveProfileId(profileId);
  const { [commandId]: _removed, ...rest } = overrides[id];
  const { [id]: _profile, ...others } = overrides;
  return Object.keys(rest).length > 0 ? { ...others, [id]: rest } : others;
}

export function clearProfileOverrides(overrides: KeyOverrides, profileId: string): KeyOverrides {
  const { [resolveProfileId(profileId)]: _profile, ...others } = overrides;
  return others;
}

/** Alike keys (any case), same Cmd/Ctrl and Alt, and equal Shift when both give it. */
export function bindingsConflict(a: OverrideBinding, b: OverrideBinding): boolean {
  if (a.key.toLowerCase() !== b.key.toLowerCase()) return false;
  if ((a.cmdOrCtrl === true) !== (b.cmdOrCtrl === true)) return false;
  if ((a.alt === true) !== (b.alt === true)) return false;
  if (a.shift !== undefined && b.shift !== undefined && a.shift !== b.shift) return false;
  return true;
}

export function findKeyConflicts(profileId: string, overrides: KeyOverrides, commandId: string, binding: OverrideBinding): string[] {
  const out: string[] = [];
  for (const b of effectiveBindings(profileId, overrides)) {
    if (b.command === commandId || out.includes(b.command)) continue;
    if (bindingsConflict(b, binding)) out.push(b.command);
  }
  return out;
}
