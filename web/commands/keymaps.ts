// Keymap files, their validation and the built-in bindings of each profile.
import { z } from "zod";
import { resolveProfileId, type KeymapProfileId } from "./behavior";
import { keymapSources, type ChordRow } from "./keymapData";
import { isTimelineCommand } from "./registry";

/** One key chord. `shift` is three-valued: absent leaves it free (but not for single letters). */
export interface KeyBinding {
  command: string;
  key: string;
  code?: string;
  cmdOrCtrl?: boolean;
  ctrl?: boolean;
  alt?: boolean;
  shift?: boolean;
}

/** A chord stored under its command in the overrides. */
export type OverrideBinding = Omit<KeyBinding, "command">;

export interface KeymapFile {
  id: string;
  label: string;
  bindings: KeyBinding[];
}

export const keyBindingSchema = z.object({
  command: z.string().refine(isTimelineCommand, (id) => ({
    message: `Unknown timeline command: "${id}" (not in the command registry)`,
  })),
  key: z.string().min(1),
  code: z.string().min(1).optional(),
  cmdOrCtrl: z.boolean().optional(),
  ctrl: z.boolean().optional(),
  alt: z.boolean().optional(),
  shift: z.boolean().optional(),
});

export const keymapFileSchema = z.object({
  id: z.string(),
  label: z.string().min(1),
  bindings: z.array(keyBindingSchema).min(1),
});

export function parseKeymapFile(profileId: string, value: unknown): KeymapFile {
  const parsed = keymapFileSchema.safeParse(value);
  if (!parsed.success) throw new Error(parsed.error.issues.map((i) => i.message).join("; "));
  if (parsed.data.id !== profileId) {
    throw new Error(`Keymap id mismatch: expected "${profileId}" but file declares "${parsed.data.id}"`);
  }
  return parsed.data;
}

const optionalFields = ["code", "cmdOrCtrl", "ctrl", "alt", "shift"] as const;

/** Keeps `key`, `command` and only the optional fields that are set. */
export function normalizeBindings(file: KeymapFile): KeyBinding[] {
  return file.bindings.map((b) => {
    const out: KeyBinding = { command: b.command, key: b.key };
    for (const f of optionalFields) if (b[f] !== undefined) (out as unknown as Record<string, unknown>)[f] = b[f];
    return out;
  });
}

function rowToBinding([name, key, mods, code]: ChordRow): KeyBinding {
  const b: KeyBinding = { command: `timeline:${name}`, key };
  if (code) b.code = code;
  if (mods.includes("M")) b.cmdOrCtrl = true;
  if (mods.includes("C")) b.ctrl = true;
  if (mods.includes("A")) b.alt = true;
  if (mods.includes("S")) b.shift = true;
  else if (mods.includes("s")) b.shift = false;
  return b;
}

export const builtInKeymaps: Readonly<Record<KeymapProfileId, KeymapFile>> = Object.freeze(
  Object.fromEntries(keymapSources.map((s) => [s.id, { id: s.id, label: s.label, bindings: s.rows.map(rowToBinding) }])) as Record<
    KeymapProfileId,
    KeymapFile
  >,
);

// Validated when a profile is first used, not at load: start-up pays for one
// profile, and a broken built-in keymap still fails the first time it is asked for.
const builtInBindings: Partial<Record<KeymapProfileId, readonly KeyBinding[]>> = {};

export function defaultBindings(profileId: string | null | undefined): readonly KeyBinding[] {
  const id = resolveProfileId(profileId);
  return (builtInBindings[id] ??= Object.freeze(normalizeBindings(parseKeymapFile(id, builtInKeymaps[id]))));
}
