import { describe, expect, it } from "vitest";
import { behaviorProfileById } from "./behavior";
import {
  adoptServedKeymapPrefs,
  fetchServedPreferences,
  loadKeymapPrefs,
  storeKeyOverrides,
  storeProfileChoice,
  type PrefsFetch,
  type PrefsStorage,
} from "./keymapPrefs";
import { setKeyOverride } from "./overrides";

function memoryStorage(initial: Record<string, string> = {}) {
  const items = new Map(Object.entries(initial));
  const storage: PrefsStorage = {
    readStorage: (key, fallback) => items.get(key) ?? fallback,
    writeStorage: (key, text) => void items.set(key, text),
    readStorageJson: <T>(key: string, fallback: T): T => {
      const text = items.get(key);
      if (text === undefined || text === "") return fallback;
      try {
        return JSON.parse(text) as T;
      } catch {
        return fallback;
      }
    },
    writeStorageJson: (key, value) => void items.set(key, JSON.stringify(value)),
  };
  return { storage, items };
}

function recordingFetch(answer: () => Promise<Response>) {
  const calls: { input: string; init?: RequestInit }[] = [];
  const fetch: PrefsFetch = (input, init) => {
    calls.push({ input, init });
    return answer();
  };
  return { fetch, calls };
}

const ok = (body: unknown) => async () => new Response(JSON.stringify(body), { status: 200 });

describe("keymap preferences", () => {
  it("start as premiere with no overrides, or as stored", () => {
    expect(loadKeymapPrefs(memoryStorage().storage)).toEqual({ profileId: "premiere", overrides: {} });
    const overrides = setKeyOverride({}, "avid", "timeline:undo", [{ key: "u" }]);
    const { storage } = memoryStorage({
      "tolvo-wrenly-keymap": "vegas",
      "tolvo-wrenly-key-overrides": JSON.stringify(overrides),
    });
    const prefs = loadKeymapPrefs(storage);
    expect(prefs).toEqual({ profileId: "vegas", overrides });
    // Kept as stored, used as premiere.
    expect(behaviorProfileById(prefs.profileId).id).toBe("premiere");
  });

  it("discard stored overrides that fail anywhere", () => {
    const bad = { premiere: { "timeline:undo": [{ key: "u" }] }, vegas: {} };
    const { storage } = memoryStorage({ "tolvo-wrenly-key-overrides": JSON.stringify(bad) });
    expect(loadKeymapPrefs(storage).overrides).toEqual({});
    expect(loadKeymapPrefs(memoryStorage({ "tolvo-wrenly-key-overrides": "{nope" }).storage).overrides).toEqual({});
  });

  it("store a chosen profile and changed overrides locally and on the account", async () => {
    const { storage, items } = memoryStorage();
    const { fetch, calls } = recordingFetch(async () => new Response("", { status: 500 }));
    storeProfileChoice(storage, fetch, "avid");
    const overrides = setKeyOverride({}, "avid", "timeline:mark-in", [{ key: "u", shift: false }]);
    storeKeyOverrides(storage, fetch, overrides);
    expect(items.get("tolvo-wrenly-keymap")).toBe("avid");
    expect(JSON.parse(items.get("tolvo-wrenly-key-overrides")!)).toEqual(overrides);
    expect(calls.map((c) => [c.input, c.init?.method, (c.init?.headers as Record<string, string>)["Content-Type"], c.init?.body])).toEqual([
      ["/api/model-preferences", "PUT", "application/json", '{"timelineKeymap":"avid"}'],
      ["/api/model-preferences", "PUT", "application/json", JSON.stringify({ timelineKeyOverrides: overrides })],
    ]);
    // A rejected request changes nothing and throws nothing.
    const failing = recordingFetch(() => Promise.reject(new Error("offline")));
    expect(() => storeProfileChoice(storage, failing.fetch, "resolve")).not.toThrow();
    expect(items.get("tolvo-wrenly-keymap")).toBe("resolve");
  });

  it("adopt the account's profile and overrides", async () => {
    const { storage, items } = memoryStorage({ "tolvo-wrenly-keymap": "premiere" });
    const overrides = { avid: { "timeline:undo": [{ key: "u" }] } };
    const { fetch, calls } = recordingFetch(ok({ data: { timelineKeymap: "avid", timelineKeyOverrides: overrides } }));
    const data = await fetchServedPreferences(fetch);
    expect(adoptServedKeymapPrefs(storage, data, "premiere")).toEqual({ profileId: "avid", overrides });
    expect(items.get("tolvo-wrenly-keymap")).toBe("avid");
    expect(JSON.parse(items.get("tolvo-wrenly-key-overrides")!)).toEqual(overrides);
    expect(calls).toHaveLength(1);
    expect(calls[0].init?.method).toBe("GET");
    // The same profile changes nothing; a null or invalid value clears the overrides.
    expect(adoptServedKeymapPrefs(storage, { timelineKeymap: "avid", timelineKeyOverrides: null }, "avid")).toEqual({
      overrides: {},
    });
    expect(items.get("tolvo-wrenly-key-overrides")).toBe("{}");
    expect(adoptServedKeymapPrefs(storage, {}, "avid")).toEqual({});
    // A successful answer without data is an account with no preferences, not a failure.
    expect(await fetchServedPreferences(recordingFetch(ok({})).fetch)).toEqual({});
  });

  it.each([
    ["an error status", async () => new Response("{}", { status: 401 })],
    ["a body that is not JSON", async () => new Response("<html>", { status: 200 })],
    ["no connection", () => Promise.reject(new TypeError("Failed to fetch"))],
  ])("leave the local choices alone on %s", async (_name, answer) => {
    const { storage, items } = memoryStorage({ "tolvo-wrenly-keymap": "resolve" });
    const data = await fetchServedPreferences(recordingFetch(answer).fetch);
    expect(data).toBeNull();
    expect(adoptServedKeymapPrefs(storage, data, "resolve")).toEqual({});
    expect(items.get("tolvo-wrenly-keymap")).toBe("resolve");
  });
});
