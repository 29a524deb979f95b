// The stand-in's assistant: a few plain requests, each turned into the
// editor's own edit operations so the same validation and invariants hold.
import { applyOps } from "../../../web/ops/applyOps.ts";
import type { EditOp } from "../../../web/ops/editOpSpec.ts";
import { assertInvariants } from "../../../web/model/invariants.ts";
import { MediaPool } from "../../../web/model/mediaPool.ts";
import { deserializeSequence, serializeSequence } from "../../../web/model/sequenceJson.ts";
import { parseTimecode } from "../../../web/model/timecode.ts";

export const HELP_TEXT = [
  "I can help with these requests about the project's sequence:",
  "- **list the clips**",
  "- **show the clips named** _word_",
  "- **add a marker at** _00:00:02:00_ **named** _name_",
  "- **rename the sequence to** _name_",
  "- **delete the clip** _name_",
].join("\n");

export interface PlannerSequence {
  id: string;
  name: string;
  doc: unknown;
}

export type PlanStep =
  | { kind: "reply"; reply: string }
  | { kind: "show"; label: string; reply: string; payload: Record<string, unknown> }
  | { kind: "ops"; label: string; ops: EditOp[]; reply: string }
  | { kind: "rename"; label: string; name: string; reply: string };

interface ClipLike {
  id: string;
  label: string;
  recStart: number;
  recDur: number;
  trackId: string;
}

function clipsOf(doc: unknown): ClipLike[] {
  const clips = (doc as { clips?: ClipLike[] }).clips ?? [];
  return [...clips].sort((a, b) => a.recStart - b.recStart);
}

function rateOf(doc: unknown): { num: number; den: number } {
  return (doc as { settings?: { frameRate?: { num: number; den: number } } }).settings?.frameRate ?? { num: 24, den: 1 };
}

/** What to do for one message; null sequence means the project has none. */
export function plan(message: string, sequence: PlannerSequence | null): PlanStep {
  const text = message.trim();
  if (!sequence) return { kind: "reply", reply: "This project has no sequence yet — create one first." };
  const clips = clipsOf(sequence.doc);
  let m: RegExpExecArray | null;
  if (/^(list|show) (all )?(the )?clips\.?$/i.test(text)) {
    if (clips.length === 0) return { kind: "reply", reply: `**${sequence.name}** has no clips.` };
    return {
      kind: "reply",
      reply: [`**${sequence.name}** has ${clips.length} clip(s):`, ...clips.map((c) => `- ${c.label || c.id} at frame ${c.recStart}`)].join(
        "\n",
      ),
    };
  }
  if ((m = /^show (?:me )?(?:the )?clips? (?:named|called|whose name contains|containing) "?(.+?)"?\.?$/i.exec(text))) {
    const word = m[1].toLowerCase();
    const found = clips.filter((c) => c.label.toLowerCase().includes(word));
    if (found.length === 0) return { kind: "reply", reply: `No clip's name contains "${m[1]}".` };
    return {
      kind: "show",
      label: `Show ${found.length} clip(s) named "${m[1]}"`,
      reply: `Selected ${found.length} clip(s); the playhead is at the first.`,
      payload: { sequenceId: sequence.id, clipIds: found.map((c) => c.id), playhead: found[0].recStart },
    };
  }
  if ((m = /^add (?:a )?marker at (\d{1,2}:\d{2}:\d{2}[:;]\d{2,3})(?: (?:named|called) "?(.+?)"?)?\.?$/i.exec(text))) {
    let frame: number;
    try {
      frame = parseTimecode(m[1], rateOf(sequence.doc));
    } catch {
      return { kind: "reply", reply: `"${m[1]}" is not a timecode of this sequence.` };
    }
    const label = m[2] ?? "";
    return {
      kind: "ops",
      label: `Add marker at ${m[1]}`,
      ops: [{ name: "add_marker", args: { frame, label } }],
      reply: `Added the marker${label ? ` "${label}"` : ""} at ${m[1]}.`,
    };
  }
  if ((m = /^rename (?:the )?sequence to "?(.+?)"?\.?$/i.exec(text))) {
    return { kind: "rename", label: `Rename the sequence to "${m[1]}"`, name: m[1], reply: `Renamed the sequence to "${m[1]}".` };
  }
  if ((m = /^delete (?:the )?clip "?(.+?)"?\.?$/i.exec(text))) {
    const found = clips.filter((c) => c.label.toLowerCase() === m![1].toLowerCase());
    if (found.length === 0) return { kind: "reply", reply: `There is no clip named "${m[1]}".` };
    return {
      kind: "ops",
      label: `Delete the clip "${m[1]}"`,
      ops: [{ name: "delete_clips", args: { clipIds: found.map((c) => c.id) } }],
      reply: `Deleted the clip "${m[1]}".`,
    };
  }
  return { kind: "reply", reply: HELP_TEXT };
}

/** Runs operations through the page's batch runner; the document is new, or the refusal's text. */
export function runOps(doc: unknown, ops: EditOp[]): { ok: true; doc: unknown } | { ok: false; error: string } {
  try {
    const seq = deserializeSequence(doc);
    const batch = applyOps(seq, new MediaPool(), ops);
    if (!batch.ok) return { ok: false, error: batch.failure.message };
    assertInvariants(seq);
    return { ok: true, doc: serializeSequence(seq) };
  } catch (error) {
    return { ok: false, error: error instanceof Error ? error.message : String(error) };
  }
}
