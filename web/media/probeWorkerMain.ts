// The probe's own thread (see probeOffThread.ts, and probeWorker.ts for its
// entry): it reads the file through the page, which holds the real source,
// one range at a time.
import type { ByteSource } from "./byteSource";
import { MediaImportError } from "./mediaImportError";
import { probeMedia } from "./probeMedia";

interface Scope {
  postMessage(message: unknown): void;
}
const scope = globalThis as unknown as Scope;

const pending = new Map<number, (bytes: ArrayBuffer) => void>();
let nextRead = 1;

class PageSource implements ByteSource {
  constructor(readonly size: number) {}
  slice(start: number, end: number): { arrayBuffer(): Promise<ArrayBuffer> } {
    return {
      arrayBuffer: () =>
        new Promise((resolve) => {
          const id = nextRead++;
          pending.set(id, resolve);
          scope.postMessage({ read: id, start, end });
        }),
    };
  }
}

/** One message from the page: a read's bytes, or the start of the probe. */
export function handle(e: MessageEvent): void {
  const m = e.data as { read?: number; bytes?: ArrayBuffer; size?: number; now?: number };
  if (m.read !== undefined) {
    pending.get(m.read)?.(m.bytes!);
    pending.delete(m.read);
    return;
  }
  probeMedia(new PageSource(m.size!), { now: () => new Date(m.now!) }).then(
    (result) => scope.postMessage({ result }),
    (err: unknown) => {
      const e = err instanceof Error ? err : new Error(String(err));
      // By name: a module the readers share may be evaluated twice in a worker, each with its own class.
      const typed =
        err instanceof MediaImportError || e.name === "MediaImportError"
          ? { code: (err as MediaImportError).code, container: (err as MediaImportError).container, codec: (err as MediaImportError).codec }
          : null;
      scope.postMessage({ error: { name: e.name, message: e.message, typed } });
    },
  );
}
