// @vitest-environment jsdom
// The workspace keeps the personality and the key overrides through the
// keymap's own preference functions: read at creation, the account's adopted
// once when mounted.
import { fireEvent, render } from "@solidjs/testing-library";
import { beforeEach, describe, expect, it, vi } from "vitest";
import * as prefs from "../commands/keymapPrefs";
import { behaviorProfileById, effectiveBehavior } from "../commands/behavior";
import { makeDispatcher } from "../commands/dispatcher";
import { makeStore } from "../store/testing/storeFixture";
import { WrenlyWorkspace } from "./WrenlyWorkspace";
import { usePanelTestPage } from "./testing/panelPage";

vi.mock("../commands/keymapPrefs", async (original) => {
  const real = await original<typeof import("../commands/keymapPrefs")>();
  return {
    ...real,
    loadKeymapPrefs: vi.fn(real.loadKeymapPrefs),
    fetchServedPreferences: vi.fn(real.fetchServedPreferences),
    adoptServedKeymapPrefs: vi.fn(real.adoptServedKeymapPrefs),
  };
});

usePanelTestPage();
beforeEach(() => vi.clearAllMocks());

const realCommands = { behaviorProfileById, effectiveBehavior, makeDispatcher };
const settle = () => new Promise((r) => setTimeout(r, 0));

function mount(answer: () => Promise<Response>) {
  const { store } = makeStore({ timeline: "V1: A0-48", services: realCommands });
  const calls: [string, RequestInit | undefined][] = [];
  const fetch = (input: string, init?: RequestInit) => (calls.push([input, init]), answer());
  render(() => <WrenlyWorkspace store={store} fetch={fetch} />);
  return { store, calls };
}

describe("the workspace's keymap preferences", () => {
  it("starts from the stored ones and adopts the account's once, through the keymap's functions", async () => {
    localStorage.setItem("tolvo-wrenly-keymap", "resolve");
    const served = { timelineKeymap: "avid", timelineKeyOverrides: { avid: { "timeline:mark-in": [{ key: "u", shift: false }] } } };
    const { store, calls } = mount(async () => new Response(JSON.stringify({ data: served })));
    expect(prefs.loadKeymapPrefs).toHaveBeenCalledTimes(1);
    expect(store.profile().id).toBe("resolve");
    await settle();

    // One read of the account's preferences (the layout library's push that follows is a PUT).
    expect(calls.filter(([, init]) => init?.method === "GET")).toEqual([["/api/model-preferences", { method: "GET" }]]);
    expect(prefs.fetchServedPreferences).toHaveBeenCalledTimes(1);
    expect(prefs.adoptServedKeymapPrefs).toHaveBeenCalledTimes(1);
    expect(vi.mocked(prefs.adoptServedKeymapPrefs).mock.calls[0].slice(1)).toEqual([served, "resolve"]);
    expect(store.profile().id).toBe("avid");
    expect(localStorage.getItem("tolvo-wrenly-keymap")).toBe("avid");
    expect(JSON.parse(localStorage.getItem("tolvo-wrenly-key-overrides")!)).toEqual(served.timelineKeyOverrides);
    // The served override is the one in force: "u" marks the in point.
    store.scrubTo(7);
    fireEvent.keyDown(window, { key: "u", code: "KeyU" });
    expect(store.marks().inFrame).toBe(7);
  });

  it("keeps the local choices when the account cannot be read", async () => {
    localStorage.setItem("tolvo-wrenly-keymap", "finalcut");
    const { store } = mount(async () => new Response("{}", { status: 401 }));
    await settle();
    expect(prefs.fetchServedPreferences).toHaveBeenCalledTimes(1);
    expect(prefs.adoptServedKeymapPrefs).not.toHaveBeenCalled();
    expect(store.profile().id).toBe("finalcut");
  });
});
