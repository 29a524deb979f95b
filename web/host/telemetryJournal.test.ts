import { describe, expect, it } from "vitest";
import type { TelemetryStore } from "../telemetry/service";
import { keptTelemetryStore } from "./telemetryJournal";

function memoryStorage() {
  const items = new Map<string, string>();
  return {
    items,
    get length() {
      return items.size;
    },
    key: (i: number) => [...items.keys()][i] ?? null,
    getItem: (k: string) => items.get(k) ?? null,
    setItem: (k: string, v: string) => void items.set(k, v),
    removeItem: (k: string) => void items.delete(k),
  };
}

/** The shell's store on disk; `reachable` false fails every call as a webview refuses one while the page unloads. */
function shellStore() {
  const disk = new Map<string, string>();
  const calls: string[] = [];
  const state = { reachable: true };
  const gate = async (what: string) => {
    calls.push(what);
    if (!state.reachable) throw new TypeError("Load failed");
  };
  const store: TelemetryStore = {
    async put(bucket, id, text) {
      await gate(`put ${bucket}/${id}`);
      if (id === "bad.id") throw `bad telemetry id "${id}"`;
      disk.set(`${bucket}/${id}`, text);
    },
    async remove(bucket, id) {
      await gate(`remove ${bucket}/${id}`);
      disk.delete(`${bucket}/${id}`);
    },
    async take(bucket) {
      await gate(`take ${bucket}`);
      const out = [...disk]
        .filter(([k]) => k.startsWith(`${bucket}/`))
        .map(([k, t]) => [k.slice(bucket.length + 1), t, 0] as [string, string, number]);
      for (const [id] of out) disk.delete(`${bucket}/${id}`);
      return out;
    },
  };
  return { disk, calls, state, store };
}

describe("telemetry entries that do not reach the shell", () => {
  it("are kept and stored at the next start, a removal included; entries that got there keep nothing", async () => {
    const shell = shellStore();
    const storage = memoryStorage();
    const kept = keptTelemetryStore(shell.store, storage);
    await kept.put("flights", "1-aa", '{"operation":"wrenly.export.movie"}');
    await kept.put("flights", "2-bb", '{"operation":"wrenly.media.transcode"}');
    expect(storage.items.size).toBe(0);
    shell.state.reachable = false;
    // The page goes away: a report queued, a flight marked backgrounded, another flight ended.
    await kept.put("queue", "000000000000005-cc", '{"message":"at close"}');
    await kept.put("flights", "1-aa", '{"operation":"wrenly.export.movie","backgrounded":true}');
    await kept.remove("flights", "2-bb");
    expect(storage.items.size).toBe(3);

    // The next start.
    shell.state.reachable = true;
    const next = keptTelemetryStore(shell.store, storage);
    await next.replay();
    expect(Object.fromEntries(shell.disk)).toEqual({
      "flights/1-aa": '{"operation":"wrenly.export.movie","backgrounded":true}',
      "queue/000000000000005-cc": '{"message":"at close"}',
    });
    expect(storage.items.size).toBe(0);
  });

  it("keeps only the latest intent: an older call failing late leaves the newer one standing", async () => {
    const shell = shellStore();
    const storage = memoryStorage();
    let failPut: (e: unknown) => void = () => {};
    const held: TelemetryStore = {
      ...shell.store,
      put: () => new Promise<void>((_, reject) => (failPut = reject)),
    };
    const kept = keptTelemetryStore(held, storage);
    const heartbeat = kept.put("flights", "1-aa", "{}");
    await kept.remove("flights", "1-aa");
    failPut(new TypeError("Load failed"));
    await heartbeat;
    expect(storage.items.size).toBe(0);
  });

  it("passes the shell's refusal on and keeps nothing of it; a replay that still fails keeps the entry", async () => {
    const shell = shellStore();
    const storage = memoryStorage();
    const kept = keptTelemetryStore(shell.store, storage);
    await expect(kept.put("queue", "bad.id", "{}")).rejects.toBe('bad telemetry id "bad.id"');
    expect(storage.items.size).toBe(0);
    shell.state.reachable = false;
    await kept.put("queue", "000000000000001-aa", "{}");
    await kept.replay();
    expect(storage.items.size).toBe(1);
    shell.state.reachable = true;
    await kept.replay();
    expect(shell.disk.get("queue/000000000000001-aa")).toBe("{}");
    expect(storage.items.size).toBe(0);
  });

  it("without storage, a failure reaches the caller as before", async () => {
    const shell = shellStore();
    shell.state.reachable = false;
    await expect(keptTelemetryStore(shell.store, null).put("queue", "1-a", "{}")).rejects.toThrow("Load failed");
  });
});
