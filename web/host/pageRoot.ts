// The page root's plain rules: which windows are pop-out panels and which
// dropped files are footage.
export const POPOUT_PANELS = ["program", "source", "bin", "color", "timeline"] as const;
export type PopoutPanel = (typeof POPOUT_PANELS)[number];

/** The pop-out panel a window's query names, or null for the full editor. */
export function popoutPanelOf(search: string): PopoutPanel | null {
  const panel = new URLSearchParams(search).get("panel");
  return (POPOUT_PANELS as readonly string[]).includes(panel ?? "") ? (panel as PopoutPanel) : null;
}

const FOOTAGE = /\.(mp4|mov|m4v|webm)$/i;

export function importableDroppedPaths(paths: readonly string[]): string[] {
  return paths.filter((p) => FOOTAGE.test(p));
}
