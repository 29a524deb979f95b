// What the account tab decides from the pairings and projects, as plain functions.
import type { Pairing } from "../../server/serverLink";

/** The picker shows while no pairing or page names a project and there are projects to name. */
export function showProjectPicker(
  active: Pick<Pairing, "projectId"> | null,
  currentProjectId: string | null,
  projectCount: number,
): boolean {
  return !active?.projectId && !currentProjectId && projectCount > 0;
}

export const connectHeading = (pairingCount: number): string => (pairingCount > 0 ? "Add a connection" : "Connect");

/** A pasted code, trimmed; null when the paste holds only blanks and is the field's own. */
export function pastedCode(text: string): string | null {
  const code = text.trim();
  return code === "" ? null : code;
}

export const kindBadgeClass = (kind: string): string =>
  `rounded px-1 text-[10px] ${kind === "Signed in" ? "bg-green-900/60 text-green-300" : "bg-white/10 text-gray-400"}`;
