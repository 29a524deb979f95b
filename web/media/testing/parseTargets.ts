// Test-only: what one damaged input must give for each parser. A verdict is
// "ok" with the outcome (a result or a typed error's code) or a fault: any
// other exception, or a result no editor should accept.
import { describeContainer, containerError, sniffFile } from "../sniff";
import { MediaImportError } from "../mediaImportError";
import { probeMedia } from "../probeMedia";
import { parseXmeml } from "../../interchange/xmeml/import";
import { MemorySource } from "./memorySource";

export type ParseTarget = "probe" | "sniff" | "xmeml";

export type Verdict = { ok: true; outcome: string } | { ok: false; fault: string };

const MAX_PICTURE_SIDE = 65535;

/** What is wrong with a probe's result, or null when it is sane. */
function insanity(p: Awaited<ReturnType<typeof probeMedia>>): string | null {
  const m = p.media;
  if (!Number.isFinite(m.durationSec) || m.durationSec < 0) return `durationSec ${m.durationSec}`;
  for (const [name, v] of [
    ["width", m.width],
    ["height", m.height],
  ] as const) {
    if (!Number.isInteger(v) || v < 0 || v > MAX_PICTURE_SIDE) return `${name} ${v}`;
  }
  const r = m.frameRate;
  if (!Number.isSafeInteger(r.num) || !Number.isSafeInteger(r.den) || r.num <= 0 || r.den <= 0) return `frameRate ${r.num}/${r.den}`;
  if (m.nbFrames !== null && !Number.isSafeInteger(m.nbFrames)) return `nbFrames ${m.nbFrames}`;
  if (p.ptsTable?.some((t) => !Number.isFinite(t))) return "a presentation time that is not finite";
  return null;
}

function thrown(err: unknown): Verdict {
  if (err instanceof MediaImportError) return { ok: true, outcome: err.code };
  const e = err as { name?: string; message?: string } | null;
  return { ok: false, fault: `threw ${e?.name ?? typeof err}: ${String(e?.message ?? err).slice(0, 300)}` };
}

export async function runTarget(target: ParseTarget, bytes: Uint8Array): Promise<Verdict> {
  try {
    if (target === "probe") {
      const probed = await probeMedia(new MemorySource(bytes), { now: () => new Date(0) });
      const wrong = insanity(probed);
      return wrong ? { ok: false, fault: `insane result: ${wrong}` } : { ok: true, outcome: "result" };
    }
    if (target === "sniff") {
      const d = await sniffFile(new MemorySource(bytes));
      const again = describeContainer(bytes.subarray(0, 512), bytes.length);
      if (again.kind !== d.kind) return { ok: false, fault: `sniffing ${d.kind} then ${again.kind}` };
      if (d.supported) return { ok: true, outcome: d.kind };
      const err = containerError(d);
      return err instanceof MediaImportError && err.message.length > 0
        ? { ok: true, outcome: `${err.code} ${d.kind}` }
        : { ok: false, fault: "no typed refusal" };
    }
    const text = new TextDecoder().decode(bytes);
    const r = parseXmeml(text, { idFactory: counter() });
    if ("error" in r) return { ok: true, outcome: `error ${r.error.code}` };
    return { ok: true, outcome: "result" };
  } catch (err) {
    return thrown(err);
  }
}

function counter(): () => string {
  let n = 0;
  return () => `m${n++}`;
}
