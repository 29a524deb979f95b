// @vitest-environment jsdom
import { cleanup, render, screen } from "@solidjs/testing-library";
import { afterEach, describe, expect, it } from "vitest";
import { makeStore } from "../../store/testing/storeFixture";
import { ColorWindowView } from "./ColorWindowView";

afterEach(cleanup);

describe("the colour window", () => {
  it("asks for a clip, then shows the grade card and none of the other inspectors", () => {
    const { store } = makeStore({ timeline: "V1: A0-48; A1: a0-48" });
    store.runOps([{ name: "add_marker", args: { frame: 4, label: "Cue" } }]);
    render(() => <ColorWindowView store={store} />);
    expect(document.body.textContent).toBe("Select a clip (in any window) to grade it.");
    store.applySelection(["A"]);
    expect([...document.querySelectorAll("[data-inspector]")].map((e) => e.getAttribute("data-inspector"))).toEqual(["color"]);
    expect(screen.getByText("Exposure")).toBeTruthy();
    // The workspace's stack would add framing, keyframes, markers and the empty text.
    for (const text of ["Cue", "No clip selected.", "Markers"]) expect(document.body.textContent).not.toContain(text);
    store.applySelection([]);
    expect(document.body.textContent).toBe("Select a clip (in any window) to grade it.");
  });
});
