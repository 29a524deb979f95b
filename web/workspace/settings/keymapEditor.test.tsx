// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@solidjs/testing-library";
import { createSignal } from "solid-js";
import { afterEach, describe, expect, it, vi } from "vitest";
import { KeymapEditor } from "./KeymapEditor";
import { recordBinding } from "../../commands/keymapEditorModel";
import type { KeyOverrides } from "../../commands/overrides";

afterEach(cleanup);

function setup(profile = "premiere", apple = false) {
  const [keymap, setKeymap] = createSignal(profile);
  const [overrides, setOverrides] = createSignal<KeyOverrides>({});
  const set = vi.fn((next: KeyOverrides) => setOverrides(next));
  render(() => <KeymapEditor keymap={keymap} overrides={overrides} setOverrides={set} keyStyle={() => ({ apple })} />);
  return { setKeymap, overrides, set };
}

const row = (id: string) => document.querySelector(`[data-command='timeline:${id}']`) as HTMLElement;
const keyButton = (id: string) => row(id).querySelector("[data-key-button]") as HTMLButtonElement;
const inRow = (id: string, title: string) => row(id).querySelector(`button[title="${title}"]`) as HTMLButtonElement;
const RESTORE = "Back to this personality's default";
const UNBIND = "Unbind — leave this command with no key";

describe("recordBinding", () => {
  it.each([
    [{ key: "Shift", shiftKey: true }, null],
    [{ key: "CapsLock" }, null],
    [
      { key: "K", shiftKey: true },
      { key: "K", shift: true },
    ],
    [
      { key: "≈", code: "KeyX", altKey: true },
      { key: "≈", shift: false, alt: true, code: "KeyX" },
    ],
    [
      { key: "b", code: "KeyB", ctrlKey: true },
      { key: "b", shift: false, cmdOrCtrl: true },
    ],
    [
      { key: "b", metaKey: true },
      { key: "b", shift: false, cmdOrCtrl: true },
    ],
  ])("%j records %j", (event, binding) => {
    expect(recordBinding(event)).toEqual(binding);
  });
});

describe("KeymapEditor", () => {
  it("starts unchanged; records Shift+K after a lone Shift; Escape and blur record nothing", () => {
    const { overrides, set } = setup();
    expect(document.querySelector("button[title='Discard every key change for this personality']") as HTMLButtonElement).toHaveProperty(
      "disabled",
      true,
    );
    expect(document.body.textContent).not.toContain("changed");
    expect([...document.querySelectorAll(`button[title="${RESTORE}"]`)].every((b) => (b as HTMLButtonElement).disabled)).toBe(true);

    fireEvent.click(keyButton("mark-in"));
    expect(keyButton("mark-in").textContent).toBe("press a key…");
    const reached = vi.fn();
    window.addEventListener("keydown", reached);
    fireEvent.keyDown(keyButton("mark-in"), { key: "Escape" });
    expect(keyButton("mark-in").textContent).toBe("I");
    fireEvent.click(keyButton("mark-in"));
    fireEvent.blur(keyButton("mark-in"));
    expect(keyButton("mark-in").textContent).toBe("I");
    fireEvent.click(keyButton("mark-in"));
    fireEvent.keyDown(keyButton("mark-in"), { key: "Shift", shiftKey: true });
    expect(keyButton("mark-in").textContent).toBe("press a key…");
    fireEvent.keyDown(keyButton("mark-in"), { key: "K", shiftKey: true });
    window.removeEventListener("keydown", reached);
    expect(reached).not.toHaveBeenCalled();
    expect(set).toHaveBeenCalledTimes(1);
    expect(overrides()).toEqual({ premiere: { "timeline:mark-in": [{ key: "K", shift: true }] } });
    expect(keyButton("mark-in").textContent).toBe("Shift+K");
    expect(row("mark-in").textContent).toContain("changed");
    expect(document.querySelector("button[title='Discard every key change for this personality']") as HTMLButtonElement).toHaveProperty(
      "disabled",
      false,
    );
  });

  it("unbinds, restores, and follows the personality", () => {
    const { overrides, setKeymap } = setup("premiere", true);
    fireEvent.click(inRow("mark-in", UNBIND));
    expect([keyButton("mark-in").textContent, keyButton("mark-in").title]).toEqual(["unbound", "Unbound — click to give it a key"]);
    expect(inRow("mark-in", UNBIND).disabled).toBe(true);
    expect(row("mark-in").textContent).toContain("changed");
    setKeymap("avid");
    expect(row("mark-in").textContent).not.toContain("changed");
    expect(document.querySelector("button[title='Discard every key change for this personality']") as HTMLButtonElement).toHaveProperty(
      "disabled",
      true,
    );
    setKeymap("premiere");
    fireEvent.click(inRow("mark-in", RESTORE));
    expect(keyButton("mark-in").textContent).toBe("I");
    expect(overrides()).toEqual({});
  });

  it.each([
    ["premiere", "delete", "Also runs Delete Keyframe"],
    ["premiere", "delete-keyframe", "Also runs Delete Selection"],
    ["premiere", "add-marker", "Also runs Next Marker, Previous Marker"],
    ["finalcut", "next-edit", "Also runs Next Marker"],
  ])("in %s the row of %s reads %s", (profile, id, line) => {
    setup(profile);
    expect([...row(id).querySelectorAll(".text-amber-400")].map((e) => e.textContent)).toEqual([line]);
  });

  it("filters by label, description or id, trimmed and in any case", () => {
    setup();
    const filter = screen.getByPlaceholderText("Filter commands…");
    const listed = () => [...document.querySelectorAll("[data-command]")].map((r) => r.getAttribute("data-command"));
    fireEvent.input(filter, { target: { value: " ZOOM " } });
    expect(listed()).toEqual(["timeline:zoom-in", "timeline:zoom-out", "timeline:zoom-to-fit"]);
    fireEvent.input(filter, { target: { value: "marker" } });
    expect(new Set([...document.querySelectorAll("h4")].map((h) => h.textContent))).toEqual(new Set(["Markers"]));
    fireEvent.input(filter, { target: { value: " nothing like it " } });
    expect(screen.getByText(/No commands match/).textContent).toBe("No commands match “ nothing like it ”.");
    const reached = vi.fn();
    window.addEventListener("keydown", reached);
    fireEvent.keyDown(filter, { key: "Escape" });
    window.removeEventListener("keydown", reached);
    expect(reached).not.toHaveBeenCalled();
  });
});
