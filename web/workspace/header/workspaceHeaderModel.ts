// What the header row computes: the button preferences at each step of
// compaction, how far to compact, and its texts.
import { modifierLabel, type PlatformStyle } from "../../commands/display";
import type { ExportProgress } from "../../export/runExport";
import type { ToolbarPrefsLike } from "./toolbarItems";

/** The deepest compaction: past it the header wraps. */
export const MAX_COMPACT = 3;

/** The tool buttons' preferences: from the first step on, no shortcut hints. */
export function toolPrefs(prefs: ToolbarPrefsLike, compact: number): ToolbarPrefsLike {
  return compact >= 1 ? { ...prefs, showKeys: false } : prefs;
}

/** The panel toggles' preferences: from the second step on, icons without labels. */
export function togglePrefs(prefs: ToolbarPrefsLike, compact: number): ToolbarPrefsLike {
  const tools = toolPrefs(prefs, compact);
  return compact >= 2 ? { ...tools, showIcons: true, showLabels: false } : tools;
}

/** The first step at which the row stops overflowing, or the last; 3 wraps. */
export function fitLevel(overflowsAt: (level: number) => boolean): number {
  let level = 0;
  while (level < MAX_COMPACT && overflowsAt(level)) level++;
  return level;
}

export function trimTip(platform: PlatformStyle): string {
  return `Trim tool — edge drags ripple, body drags slip (${modifierLabel("shift", platform)} slides), ${modifierLabel("cmdOrCtrl", platform)} rolls at a cut`;
}

/** The running export's phase, with its frame count while it writes video. */
export function progressText(progress: ExportProgress): string {
  return progress.phase === "video" ? `${progress.phase} ${progress.frame ?? 0}/${progress.totalFrames}` : progress.phase;
}
