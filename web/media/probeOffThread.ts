// Where the probe runs. Its work is bounded by what the file holds, but an
// input nobody foresaw must not freeze the window: so the probe runs in a
// module worker, reading through the page, and a worker that works (reads
// aside) for longer than the bound is stopped and the file refused.
import type { ByteSource } from "./byteSource";
import { MediaImportError, type MediaImportErrorCode } from "./mediaImportError";
import { probeMedia, type ProbedAsset } from "./probeMedia";
import { containerError, sniffFile } from "./sniff";

/** The worker's working time for one probe; an hour's index takes a fraction of a second. */
export const PROBE_BOUND_MS = 20_000;

interface WorkerReply {
  read?: number;
  start?: number;
  end?: number;
  result?: ProbedAsset;
  error?: { name: string; message: string; typed: { code: MediaImportErrorCode; container: string; codec: string | null } | null };
}

function revive(error: NonNullable<WorkerReply["error"]>): Error {
  if (error.typed) return new MediaImportError(error.typed.code, error.typed.container, error.message, error.typed.codec);
  const e = new Error(error.message);
  e.name = error.name;
  return e;
}

/** `probeMedia` off the page's thread where the page has workers, else on it. */
export async function probeOffThread(source: ByteSource, boundMs = PROBE_BOUND_MS): Promise<ProbedAsset> {
  if (typeof Worker === "undefined") return probeMedia(source);
  const description = await sniffFile(source);
  if (!description.supported) throw containerError(description);
  let worker: Worker;
  try {
    worker = new Worker(new URL("./probeWorker.ts", import.meta.url), { type: "module" });
  } catch {
    return probeMedia(source);
  }
  return new Promise<ProbedAsset>((resolve, reject) => {
    let settled = false;
    let heard = false;
    let reads = 0;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const finish = (settle: () => void) => {
      if (settled) return;
      settled = true;
      clearTimeout(timer);
      worker.terminate();
      settle();
    };
    // The bound counts the worker's own time: it stops while the page reads for it.
    const arm = () => {
      timer = setTimeout(
        () =>
          finish(() =>
            reject(
              new MediaImportError(
                "malformed",
                description.label,
                `this ${description.label} file could not be read in ${Math.round(boundMs / 1000)} seconds — its structure may be damaged. Re-copy the file and try again.`,
              ),
            ),
          ),
        boundMs,
      );
    };
    worker.onmessage = (e: MessageEvent<WorkerReply>) => {
      heard = true;
      const m = e.data;
      if (m.read !== undefined) {
        if (reads++ === 0) clearTimeout(timer);
        source
          .slice(m.start!, m.end!)
          .arrayBuffer()
          .then(
            (bytes) => {
              if (settled) return;
              worker.postMessage({ read: m.read, bytes });
              if (--reads === 0) arm();
            },
            // A failed read passes through unchanged, as it would on this thread.
            (err: unknown) => finish(() => reject(err)),
          );
      } else if (m.result) finish(() => resolve(m.result!));
      else if (m.error) finish(() => reject(revive(m.error!)));
    };
    worker.onerror = (e) => {
      // A worker that never ran (its script refused) leaves the probe to this thread.
      if (!heard) finish(() => resolve(probeMedia(source)));
      else finish(() => reject(new Error(e.message || "the probe's worker failed")));
    };
    arm();
    worker.postMessage({ size: source.size, now: Date.now() });
  });
}
