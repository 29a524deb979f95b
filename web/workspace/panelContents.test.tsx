// @vitest-environment jsdom
import { fireEvent, render, screen } from "@solidjs/testing-library";
import { describe, expect, it } from "vitest";
import { makeStore } from "../store/testing/storeFixture";
import { usePanelTestPage } from "./testing/panelPage";
import { WrenlyWorkspace } from "./WrenlyWorkspace";

usePanelTestPage();

describe("inspector auto-open", () => {
  it("opens a closed inspector once per newly selected transition", () => {
    const { store } = makeStore({ timeline: "V1: A0-48 B48-96 %X@48; V2: C0-24 D24-48 %Y@24" });
    render(() => <WrenlyWorkspace store={store} fetch={() => Promise.resolve(new Response("{}", { status: 401 }))} />);
    const open = () => document.querySelector("[data-region=color]") !== null;
    const select = (point?: { trackId: string; frame: number }) => store.applySelection([], point ? [point] : []);
    expect(open()).toBe(false);
    select({ trackId: "V1", frame: 48 });
    expect(open()).toBe(true);
    expect(screen.getByTestId("transition-description").textContent).toBe("Cross dissolve · centered on the cut");
    fireEvent.click(document.querySelector("section[data-panel=color] button[title=Close]")!);
    expect(open()).toBe(false);
    // Straight from one transition to another: stays closed.
    select({ trackId: "V2", frame: 24 });
    expect(open()).toBe(false);
    select();
    select({ trackId: "V1", frame: 48 });
    expect(open()).toBe(true);
  });
});
