// @vitest-environment jsdom
import { createRoot } from "solid-js";
import { describe, expect, it, vi } from "vitest";
import { makeStore } from "../store/testing/storeFixture";
import { LAYOUT_STORAGE_KEY } from "./layout/layout";
import { createWorkspaceState } from "./workspaceState";
import { usePanelTestPage } from "./testing/panelPage";

usePanelTestPage();

const refused = () => Promise.resolve(new Response("{}", { status: 401 }));

function mount() {
  const { store } = makeStore({ timeline: "V1: A0-48" });
  const { s, dispose } = createRoot((dispose) => ({ s: createWorkspaceState({ store, fetch: refused }), dispose }));
  return { store, s, dispose };
}

describe("the workspace's state", () => {
  it("falls back to the page's file input when no local picker imports", async () => {
    const { store, s, dispose } = mount();
    const input = document.createElement("input");
    const click = vi.spyOn(input, "click");
    s.binFileRef(input);
    store.pickAndImportLocal = async () => true;
    await s.onImport();
    store.pickAndImportLocal = async () => false;
    await s.onImport();
    expect(click).toHaveBeenCalledTimes(1);
    dispose();
  });

  it("the store follows the layout's accent, and disposal writes the layout to the page's storage", () => {
    const { store, s, dispose } = mount();
    localStorage.removeItem(LAYOUT_STORAGE_KEY);
    s.ws.setAccent("#ff3366");
    expect(store.accent()).toBe("#FF3366");
    dispose();
    expect(localStorage.getItem(LAYOUT_STORAGE_KEY)).toContain("#FF3366");
  });

  it("keeps the settings dialog mounted after its first opening", () => {
    const { s, dispose } = mount();
    expect(s.settingsUsed()).toBe(false);
    s.setSettingsOpen(true);
    s.setSettingsOpen(false);
    expect(s.settingsUsed()).toBe(true);
    dispose();
  });
});
