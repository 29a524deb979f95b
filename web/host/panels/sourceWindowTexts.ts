// The source window's edit buttons: their tooltips name the key that does the same.
export const INSERT_TITLE = "Insert at the timeline in point — later clips ripple right";
export const OVERWRITE_TITLE = "Overwrite at the timeline in point — nothing shifts";

export const withShortcut = (text: string, shortcut: string): string => (shortcut ? `${text} (${shortcut})` : text);
