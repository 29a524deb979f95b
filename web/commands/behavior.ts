// Behaviour profiles: how drags, trims, deletes, snapping, shuttle speeds and
// added transitions behave under each personality.

export const keymapProfileIds = ["finalcut", "premiere", "avid", "resolve"] as const;
export type KeymapProfileId = (typeof keymapProfileIds)[number];

export const DEFAULT_PROFILE_ID: KeymapProfileId = "premiere";

export function isKeymapProfileId(id: unknown): id is KeymapProfileId {
  return typeof id === "string" && (keymapProfileIds as readonly string[]).includes(id);
}

export function resolveProfileId(id: string | null | undefined): KeymapProfileId {
  return isKeymapProfileId(id) ? id : DEFAULT_PROFILE_ID;
}

export type DragDropMode = "overwrite" | "insert" | "splice";
export type SegmentMode = "off" | "splice" | "overwrite";

export interface EditorBehavior {
  dragClips: boolean;
  dragDropMode: DragDropMode;
  dragInsertToggle: boolean;
  deleteRipples: boolean;
  snappingDefault: boolean;
  marqueeSelect: boolean;
  defaultTrim: "resize" | "ripple";
  shuttleRates: number[];
  transitionSeconds: number;
}

export interface BehaviorProfile {
  id: KeymapProfileId;
  label: string;
  shortLabel: string;
  behavior: EditorBehavior;
}

export const DEFAULT_BEHAVIOR: Readonly<EditorBehavior> = Object.freeze({
  dragClips: true,
  dragDropMode: "overwrite",
  dragInsertToggle: true,
  deleteRipples: false,
  snappingDefault: true,
  marqueeSelect: true,
  defaultTrim: "resize",
  shuttleRates: Object.freeze([1, 2, 4, 8, 16]) as number[],
  transitionSeconds: 1,
});

function profile(id: KeymapProfileId, label: string, shortLabel: string, changes: Partial<EditorBehavior>): BehaviorProfile {
  return Object.freeze({ id, label, shortLabel, behavior: Object.freeze({ ...DEFAULT_BEHAVIOR, ...changes }) });
}

const profiles: Record<KeymapProfileId, BehaviorProfile> = {
  finalcut: profile("finalcut", "Final Cut Pro", "FCP", {
    dragDropMode: "splice",
    dragInsertToggle: false,
    deleteRipples: true,
    defaultTrim: "ripple",
  }),
  premiere: profile("premiere", "Adobe Premiere Pro", "PPro", {}),
  avid: profile("avid", "Avid Media Composer", "Avid", {
    dragClips: false,
    dragInsertToggle: false,
    snappingDefault: false,
    marqueeSelect: false,
    defaultTrim: "ripple",
    shuttleRates: Object.freeze([1, 2, 3, 5, 8]) as number[],
  }),
  resolve: profile("resolve", "DaVinci Resolve", "Resolve", { dragInsertToggle: false }),
};

export function listBehaviorProfiles(): BehaviorProfile[] {
  return keymapProfileIds.map((id) => profiles[id]);
}

export function behaviorProfileById(id: string | null | undefined): BehaviorProfile {
  return profiles[resolveProfileId(id)];
}

/** A segment mode overrides how drags land and whether deletes ripple. */
export function effectiveBehavior(profile: BehaviorProfile, mode: SegmentMode): EditorBehavior {
  if (mode === "off") return profile.behavior;
  return {
    ...profile.behavior,
    dragClips: true,
    dragInsertToggle: false,
    dragDropMode: mode === "splice" ? "splice" : "overwrite",
    deleteRipples: mode === "splice",
  };
}
