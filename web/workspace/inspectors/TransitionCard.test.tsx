// @vitest-environment jsdom
import { fireEvent, render, screen } from "@solidjs/testing-library";
import { describe, expect, it } from "vitest";
import { makeStore } from "../../store/testing/storeFixture";
import { usePanelTestPage } from "../testing/panelPage";
import { TransitionCard } from "./TransitionCard";

const toasts = usePanelTestPage();

describe("transition card", () => {
  function mount(timeline: string, point: { trackId: string; frame: number }) {
    const { store } = makeStore({ timeline });
    store.applySelection([], [point]);
    const t = () => store.session.doc.transitionAtEditPoint(point);
    render(() => <TransitionCard store={store} transition={t()!} />);
    return { store, t };
  }
  const description = () => screen.getByTestId("transition-description").textContent;

  it.each([
    ["V1: A0-48 B48-96 %X@48", 48, "Cross dissolve · centered on the cut"],
    ["A1: a0-48 b48-96 %X@48", 48, "Audio crossfade · centered on the cut"],
    ["V1: B48-96 %X@48", 48, "Fade in from black"],
    ["V1: A0-48 %X@48", 48, "Fade out to black"],
  ])("%s reads %s", (timeline, frame, text) => {
    mount(timeline, { trackId: timeline.slice(0, 2), frame });
    expect(description()).toBe(text);
  });

  it("sets placement, duration (at least 2 whole frames) and curve through one-op batches", () => {
    const { store, t } = mount("A1: a0-48 b48-96 %X@48", { trackId: "A1", frame: 48 });
    fireEvent.click(screen.getByText("End at cut"));
    expect([t()!.alignment, description()]).toEqual(["end", "Audio crossfade · ends at the cut"]);
    expect(screen.getByText("End at cut").title).toBe("The whole transition happens before the cut.");
    const field = screen.getByLabelText("Duration") as HTMLInputElement;
    const durations: number[] = [];
    for (const typed of ["6.6", "1", "1.4", ""]) {
      fireEvent.change(field, { target: { value: typed } });
      durations.push(t()!.durFrames);
    }
    expect(durations).toEqual([7, 2, 2, 2]);
    fireEvent.click(screen.getByText("24f"));
    expect(t()!.durFrames).toBe(24);
    fireEvent.click(screen.getByText("Exponential"));
    expect(t()!.fadeShape).toBe("exponential");
    // A refused batch: its message as an error toast, the document as it was.
    const version = store.docVersion();
    store.runOps = () => ({ ok: false, code: "BAD_ARGS", message: "No such transition" });
    fireEvent.click(screen.getByText("48f"));
    expect(toasts).toEqual([{ message: "No such transition", type: "error" }]);
    expect([store.docVersion(), t()!.durFrames]).toEqual([version, 24]);
  });

  it("read-only: no remove or quick durations, the rest disabled", () => {
    const { store } = makeStore({ timeline: "A1: a0-48 b48-96 %X@48" });
    store.setReadOnly(true);
    render(() => <TransitionCard store={store} transition={store.session.doc.transitions[0]} />);
    expect(screen.queryByTitle("Remove transition")).toBeNull();
    expect(screen.queryByText("12f")).toBeNull();
    const disabled = [...document.querySelectorAll("button, input")].map((e) => [
      e.textContent || e.getAttribute("aria-label"),
      (e as HTMLButtonElement).disabled,
    ]);
    expect(disabled).toEqual([
      ["End at cut", true],
      ["Center at cut", true],
      ["Start at cut", true],
      ["Duration", true],
      ["Constant power", true],
      ["Constant gain", true],
      ["Exponential", true],
    ]);
  });
});
