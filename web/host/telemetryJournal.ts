// Telemetry entries that could not reach the shell's store (the page was
// going away, the shell did not take calls yet) wait in localStorage, and the
// next start of the main window hands them to the store before it reads it.
import type { TelemetryStore } from "../telemetry/service";

const PREFIX = "splicewright-telemetry-pending:";

type Pending = { text: string } | { remove: true };
type JournalStorage = Pick<Storage, "getItem" | "setItem" | "removeItem" | "key" | "length">;

/** The shell's refusal is a text (a bad id, an unknown bucket); any other failure means the call never got there. */
const unreached = (error: unknown) => typeof error !== "string";

export interface KeptTelemetryStore extends TelemetryStore {
  /** Hands the kept entries to the store; what still does not get there stays kept. */
  replay(): Promise<void>;
}

export function keptTelemetryStore(inner: TelemetryStore, storage: JournalStorage | null): KeptTelemetryStore {
  // The latest operation on each entry: a late failure of an older one
  // (a heartbeat's put answered after the flight's removal) keeps nothing.
  const latest = new Map<string, number>();
  let serial = 0;

  const keyOf = (bucket: string, id: string) => `${PREFIX}${bucket}/${id}`;

  function keep(key: string, pending: Pending): void {
    try {
      storage?.setItem(key, JSON.stringify(pending));
    } catch {
      /* storage full or refused: the entry is lost as it would have been */
    }
  }

  function forget(key: string): void {
    try {
      storage?.removeItem(key);
    } catch {
      /* nothing kept */
    }
  }

  async function run(bucket: string, id: string, pending: Pending, call: () => Promise<void>): Promise<void> {
    const key = keyOf(bucket, id);
    const mine = ++serial;
    latest.set(key, mine);
    try {
      await call();
      if (latest.get(key) === mine) forget(key);
    } catch (error) {
      if (!storage || !unreached(error)) throw error;
      if (latest.get(key) === mine) keep(key, pending);
    }
  }

  async function replay(): Promise<void> {
    if (!storage) return;
    const keys: string[] = [];
    for (let i = 0; i < storage.length; i++) {
      const key = storage.key(i);
      if (key?.startsWith(PREFIX)) keys.push(key);
    }
    for (const key of keys) {
      const path = key.slice(PREFIX.length);
      const slash = path.indexOf("/");
      let pending: unknown = null;
      try {
        pending = JSON.parse(storage.getItem(key) ?? "null");
      } catch {
        /* dropped below */
      }
      const bucket = path.slice(0, slash);
      const id = path.slice(slash + 1);
      try {
        if (slash > 0 && pending && typeof pending === "object" && "remove" in pending) await inner.remove(bucket, id);
        else if (slash > 0 && pending && typeof pending === "object" && typeof (pending as { text?: unknown }).text === "string")
          await inner.put(bucket, id, (pending as { text: string }).text);
      } catch (error) {
        if (unreached(error)) continue;
      }
      forget(key);
    }
  }

  return {
    put: (bucket, id, text) => run(bucket, id, { text }, () => inner.put(bucket, id, text)),
    remove: (bucket, id) => run(bucket, id, { remove: true }, () => inner.remove(bucket, id)),
    take: (bucket) => inner.take(bucket),
    replay,
  };
}
