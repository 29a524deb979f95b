// Which header buttons show, as plain functions of the store's state, so the
// rules test without a DOM.
export interface ToolbarPrefsLike {
  showIcons: boolean;
  showLabels: boolean;
  showKeys: boolean;
  hidden: readonly string[];
}

export interface HeaderState {
  readOnly: boolean;
  profileId: string;
  prefs: ToolbarPrefsLike;
  assistant: boolean;
}

/** The tool items of the left group, in order, that the header draws. */
export function visibleToolItems(s: HeaderState): string[] {
  const items: string[] = ["select"];
  if (!s.readOnly) items.push("blade", "trim");
  if (!s.readOnly && s.profileId === "finalcut") items.push("position");
  if (!s.readOnly && s.profileId === "avid") items.push("segment-modes");
  items.push("snap");
  if (!s.readOnly) items.push("transition", "undo-redo");
  items.push("export");
  return items.filter((id) => !s.prefs.hidden.includes(id));
}

export function visibleToggleItems(s: HeaderState): string[] {
  const items = ["inspector", "deliverables"];
  if (s.assistant) items.push("assistant");
  return items.filter((id) => !s.prefs.hidden.includes(id));
}

export const EXPORT_TOOLTIP_HOST =
  "Render the format the Program monitor is showing — via the bundled ffmpeg when all footage is local, in-app otherwise. Other formats live in Deliverables.";
export const EXPORT_TOOLTIP_PAGE =
  "Render the format the Program monitor is showing (in this browser — footage stays local). Other formats live in Deliverables.";
