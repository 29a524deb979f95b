// Texts of the project and sequence switchers.
import type { SequenceSummary } from "../../store";

export interface ProjectEntry {
  id: string;
  title?: string | null;
  name?: string | null;
}

export function projectLabel(p: ProjectEntry): string {
  return p.title || p.name || p.id;
}

const two = (n: number) => String(n).padStart(2, "0");

/** "M:SS", or "H:MM:SS" from an hour up. */
export function formatSequenceLength(s: Pick<SequenceSummary, "frameRateNum" | "frameRateDen" | "durationFrames">): string {
  const fps = (s.frameRateNum || 24) / (s.frameRateDen || 1);
  const seconds = fps > 0 ? Math.round(s.durationFrames / fps) : 0;
  const h = Math.floor(seconds / 3600);
  const m = Math.floor((seconds % 3600) / 60);
  const sec = seconds % 60;
  return h > 0 ? `${h}:${two(m)}:${two(sec)}` : `${Math.floor(seconds / 60)}:${two(sec)}`;
}

export function relativeTime(iso: string, now = Date.now()): string {
  const t = Date.parse(iso);
  if (!Number.isFinite(t) || t > now) return "";
  const minutes = Math.floor((now - t) / 60_000);
  if (minutes < 1) return "just now";
  if (minutes < 60) return `${minutes}m ago`;
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return `${hours}h ago`;
  const days = Math.floor(hours / 24);
  return days === 1 ? "yesterday" : `${days}d ago`;
}

export interface Checkpoint {
  id: string;
  revision: number;
  createdAt: string;
  note?: string;
}

/** The checkpoints in the service's answer; none when it holds no list. */
export function checkpointsOf(body: unknown): Checkpoint[] {
  const data = (body as { data?: unknown } | null)?.data;
  return Array.isArray(data) ? (data as Checkpoint[]) : [];
}

/** A rename that changes something: not blank and not the name it has. */
export const isNewName = (text: string, current: string): boolean => text.trim() !== "" && text !== current;
