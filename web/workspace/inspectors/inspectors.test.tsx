// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@solidjs/testing-library";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ColorInspector } from "./ColorInspector";
import { KeyframeEditor } from "./KeyframeEditor";
import { TransformInspector } from "./TransformInspector";
import { ViewerOverlay } from "./ViewerOverlay";
import { clipOf, panelStore } from "../testing/panelStore";
import type { ToastMessage } from "../../telemetry/toasts";

const toasts: ToastMessage[] = [];
const onToast = (e: Event) => void toasts.push((e as CustomEvent<ToastMessage>).detail);
beforeEach(() => {
  toasts.length = 0;
  window.addEventListener("tolvo-toast", onToast);
});
afterEach(() => {
  cleanup();
  window.removeEventListener("tolvo-toast", onToast);
  vi.useRealTimers();
});

const slider = (name: string) => screen.getByRole("slider", { name }) as HTMLInputElement;
const drag = (input: HTMLInputElement, values: number[]) => {
  for (const v of values) fireEvent.input(input, { target: { value: String(v) } });
  fireEvent.change(input, { target: { value: String(values.at(-1)) } });
};

describe("ColorInspector", () => {
  it("a slider drag coalesces its moves, the release is a step of its own, and the next drag starts afresh", () => {
    const { store, sent } = panelStore("V1: A0-48; A1: a0-48");
    store.applySelection(["A"]);
    render(() => <ColorInspector store={store} />);
    drag(slider("Exposure"), [0.5, 1, 1.5]);
    expect(sent.map((b) => [b.ops[0].args, b.coalesce])).toEqual([
      [{ clipId: "A", grade: { exposure: 0.5 } }, true],
      [{ clipId: "A", grade: { exposure: 1 } }, true],
      [{ clipId: "A", grade: { exposure: 1.5 } }, true],
      [{ clipId: "A", grade: { exposure: 1.5 } }, false],
    ]);
    expect(screen.getByText("1.50")).toBeTruthy();
    drag(slider("Opacity"), [0.5, 0.25]);
    expect(clipOf(store, "A").opacity).toBe(0.25);
    const exposures: (number | undefined)[] = [];
    const opacities: number[] = [];
    for (let i = 0; i < 4; i++) {
      store.undo();
      exposures.push(clipOf(store, "A").color?.exposure);
      opacities.push(clipOf(store, "A").opacity);
    }
    // Opacity: release, then the run; exposure: release, then the run. No 0.5 or 1 ever comes back.
    expect(opacities).toEqual([0.25, 1, 1, 1]);
    expect(exposures).toEqual([1.5, 1.5, 1.5, undefined]);
  });

  it.each([
    ["½× on a reversed clip", "V1: A0-48@100*-1/1", "½×", { num: -1, den: 2 }],
    ["1× on a forward clip", "V1: A0-48*2/1", "1×", null],
    ["Reverse on 2×", "V1: A0-48*2/1", "Reverse", { num: -2, den: 1 }],
    ["Reverse on −1/2", "V1: A0-48@100*-1/2", "◀ Reversed", { num: 1, den: 2 }],
  ])("%s sends its speed with ripple in one step", (_name, timeline, button, speed) => {
    const { store, sent } = panelStore(timeline);
    store.applySelection(["A"]);
    render(() => <ColorInspector store={store} />);
    fireEvent.click(screen.getByRole("button", { name: button }));
    expect(sent).toEqual([{ ops: [{ name: "set_clip_speed", args: { clipId: "A", speed, ripple: true } }], coalesce: false }]);
  });

  it("shows the speed, highlights the preset and heads an audio clip with its gain", () => {
    const { store } = panelStore("V1: A0-48@100*-1/2; A1: a0-48");
    store.applySelection(["A"]);
    render(() => <ColorInspector store={store} />);
    expect(screen.getByTestId("speed-value").textContent).toBe("−50%");
    expect(screen.getByRole("button", { name: "½×" }).className).toContain("bg-accent-25");
    expect(screen.getByRole("button", { name: "½×" }).title).toBe(
      "Play at ½×. The clip keeps the footage it plays and changes how long that takes.",
    );
    store.applySelection(["a"]);
    expect(screen.getByRole("heading").textContent).toBe("Audio");
    drag(slider("Gain"), [-6.5]);
    expect(screen.getByText("-6.5 dB")).toBeTruthy();
  });

  it("Reset shows only for a graded video clip and clears grade and opacity in one step", () => {
    const { store } = panelStore("V1: A0-48");
    store.applySelection(["A"]);
    render(() => <ColorInspector store={store} />);
    expect(screen.queryByRole("button", { name: "Reset" })).toBeNull();
    store.runOps([{ name: "set_clip_color", args: { clipId: "A", grade: { tint: 20 } } }]);
    store.runOps([{ name: "set_clip_opacity", args: { clipId: "A", opacity: 0.5 } }]);
    fireEvent.click(screen.getByRole("button", { name: "Reset" }));
    expect([clipOf(store, "A").color, clipOf(store, "A").opacity]).toEqual([null, 1]);
    store.undo();
    expect([clipOf(store, "A").color?.tint, clipOf(store, "A").opacity]).toEqual([20, 0.5]);
  });
});

describe("TransformInspector", () => {
  const withVertical = () => {
    const made = panelStore("V1: A0-48");
    made.store.runOps([{ name: "add_deliverable", args: { name: "Vertical", width: 1080, height: 1920, fit: "crop" } }]);
    const id = made.store.session.doc.deliverables[0].id;
    made.store.setPreviewDeliverableId(id);
    made.store.applySelection(["A"]);
    made.sent.length = 0;
    return { ...made, id };
  };

  it("Position X with a vertical deliverable previewed writes a full override and leaves the clip alone", () => {
    const { store, sent, id } = withVertical();
    render(() => <TransformInspector store={store} />);
    expect(screen.getByTestId("framing-scope").textContent).toBe("Vertical — inheriting master");
    drag(slider("Position X"), [0.25]);
    const full = {
      scaleX: 1,
      scaleY: 1,
      positionX: 0.25,
      positionY: 0,
      rotation: 0,
      anchorX: 0,
      anchorY: 0,
      cropLeft: 0,
      cropRight: 0,
      cropTop: 0,
      cropBottom: 0,
      fit: "crop",
    };
    expect(sent.at(-1)).toEqual({
      ops: [{ name: "set_deliverable_override", args: { deliverableId: id, clipId: "A", transform: full } }],
      coalesce: false,
    });
    expect(clipOf(store, "A").transform).toBeNull();
    expect(screen.getByTestId("framing-scope").textContent).toBe("Vertical");
    fireEvent.click(screen.getByRole("button", { name: "Reset" }));
    expect(sent.at(-1)!.ops).toEqual([
      { name: "set_deliverable_override", args: { deliverableId: id, clipId: "A", transform: null, opacity: null } },
    ]);
    expect(screen.getByTestId("framing-scope").textContent).toBe("Vertical — inheriting master");
  });

  it("on the master: locked scale moves both axes, unlocked only X; presets and crops are single steps", () => {
    const { store, sent } = panelStore("V1: A0-48");
    store.applySelection(["A"]);
    render(() => <TransformInspector store={store} />);
    expect(screen.getByText("Master framing")).toBeTruthy();
    drag(slider("Scale"), [0.5]);
    expect(sent.at(-1)!.ops[0].args).toEqual({ clipId: "A", transform: { scaleX: 0.5, scaleY: 0.5 } });
    fireEvent.click(screen.getByRole("checkbox", { name: "Lock aspect" }));
    drag(slider("Scale"), [0.8]);
    expect(sent.at(-1)!.ops[0].args).toEqual({ clipId: "A", transform: { scaleX: 0.8 } });
    expect(screen.getByText("50%", { selector: "span" })).toBeTruthy();
    fireEvent.change(screen.getByTitle("Crop L"), { target: { value: "0.2" } });
    expect(clipOf(store, "A").transform?.cropLeft).toBe(0.2);
    fireEvent.click(screen.getByTitle("Quarter-size inset, bottom left"));
    const pip = clipOf(store, "A").transform!;
    expect([pip.scaleX, pip.positionX.toFixed(6), pip.positionY.toFixed(6), pip.cropLeft, pip.fit]).toEqual([
      0.28,
      "-0.680000",
      "-0.680000",
      0,
      "crop",
    ]);
    fireEvent.click(screen.getByTitle("Top half of a horizontal split"));
    expect(clipOf(store, "A").transform).toMatchObject({ scaleX: 1, scaleY: 0.5, positionY: 0.5 });
    fireEvent.click(screen.getByRole("button", { name: "Reset" }));
    expect(sent.at(-1)!.ops).toEqual([
      { name: "set_clip_transform", args: { clipId: "A", transform: null } },
      { name: "set_clip_opacity", args: { clipId: "A", opacity: 1 } },
    ]);
  });

  it("with an audio deliverable previewed every framing edit fails silently", () => {
    const { store } = panelStore("V1: A0-48");
    store.runOps([
      {
        name: "add_deliverable",
        args: { name: "WAV", kind: "audio", audio: { format: "wav", sampleRate: 48000, channels: 2, bitDepth: 24 } },
      },
    ]);
    store.setPreviewDeliverableId(store.session.doc.deliverables[0].id);
    store.applySelection(["A"]);
    render(() => <TransformInspector store={store} />);
    const version = store.docVersion();
    drag(slider("Position X"), [0.5]);
    expect(store.docVersion()).toBe(version);
    expect(toasts).toEqual([]);
    expect(screen.getByTestId("framing-scope").textContent).toBe("WAV — inheriting master");
  });
});

describe("read-only", () => {
  it("hides the editing buttons and disables the controls, keeping the values", () => {
    const { store } = panelStore("V1: A0-48*2/1");
    store.runOps([{ name: "set_keyframe", args: { clipId: "A", channel: "opacity", offset: 4, value: 0.5 } }]);
    store.runOps([{ name: "set_clip_color", args: { clipId: "A", grade: { tint: 20 } } }]);
    store.applySelection(["A"]);
    store.setReadOnly(true);
    render(() => (
      <>
        <ColorInspector store={store} />
        <TransformInspector store={store} />
        <KeyframeEditor store={store} />
      </>
    ));
    for (const name of ["Reset", "Reverse", "½×", "Clear", "✕"]) expect(screen.queryByRole("button", { name })).toBeNull();
    expect(screen.queryByRole("checkbox", { name: "Lock aspect" })).toBeNull();
    expect(screen.queryByTitle("Quarter-size inset, top left")).toBeNull();
    expect(screen.queryByTitle("Left half of a 2-up split")).toBeNull();
    const controls = [
      ...screen.getAllByRole("slider"),
      screen.getByRole("button", { name: "letterbox" }),
      screen.getByTitle("Crop T"),
      screen.getByRole("button", { name: /Opacity/ }),
      screen.getByRole("combobox", { name: "Interpolation" }),
    ];
    expect(controls.every((el) => (el as HTMLInputElement).disabled)).toBe(true);
    expect(screen.getByRole("button", { name: /Opacity/ }).title).toBe("");
    expect(screen.getByTestId("speed-value").textContent).toBe("200%");
    expect(screen.getByText("20.00")).toBeTruthy();
  });
});

describe("KeyframeEditor", () => {
  it("pins the value at the playhead, lists keyframes, and reports refusals", () => {
    const { store, sent } = panelStore("V1: A10-58 B58-80");
    store.applySelection(["A"]);
    render(() => <KeyframeEditor store={store} />);
    expect(screen.getAllByRole("button").map((b) => b.textContent)).toEqual(["Opacity"]);
    store.scrubTo(58);
    fireEvent.click(screen.getByRole("button", { name: "Opacity" }));
    expect(toasts).toEqual([{ message: "Park the playhead over the clip first — a keyframe needs a frame", type: "info" }]);
    expect(sent).toEqual([]);
    store.runOps([{ name: "set_clip_opacity", args: { clipId: "A", opacity: 0.4 } }]);
    store.scrubTo(34);
    fireEvent.click(screen.getByRole("button", { name: "Opacity" }));
    expect(sent.at(-1)!.ops).toEqual([{ name: "set_keyframe", args: { clipId: "A", channel: "opacity", offset: 24, value: 0.4 } }]);
    // Once one channel is animated, every video channel shows.
    expect(document.querySelectorAll("[data-channel]")).toHaveLength(12);
    store.runOps([{ name: "set_keyframe", args: { clipId: "A", channel: "opacity", offset: -20, value: 1 } }]);
    const positions = [...document.querySelectorAll("[data-keyframe] button[title='Move the playhead to this keyframe']")];
    expect(positions.map((b) => b.textContent)).toEqual(["-20f", "00:00:01:10"]);
    fireEvent.click(positions[0]);
    expect(store.playhead()).toBe(0);
    const [interp] = screen.getAllByRole("combobox", { name: "Interpolation" }) as HTMLSelectElement[];
    fireEvent.change(interp, { target: { value: "ease-in-out" } });
    expect(clipOf(store, "A").keyframes?.opacity?.[0].interp).toBe("ease-in-out");
    const [shown] = screen.getAllByRole("combobox", { name: "Interpolation" }) as HTMLSelectElement[];
    expect([shown.value, shown.title]).toEqual(["ease-in-out", "Slow at both ends, quick through the middle. The default for a push-in."]);
    store.session.setReadOnly(true);
    fireEvent.click(screen.getAllByTitle("Delete this keyframe")[0]);
    expect(toasts.at(-1)?.type).toBe("error");
    store.session.setReadOnly(false);
    fireEvent.click(screen.getByRole("button", { name: "Opacity" }));
    expect(sent.at(-1)!.ops).toEqual([{ name: "clear_keyframes", args: { clipId: "A", channel: "opacity" } }]);
    expect(screen.getAllByRole("button").map((b) => b.textContent)).toEqual(["Opacity"]);
  });
});

describe("ViewerOverlay", () => {
  const rect = (left: number, top: number, width: number, height: number) =>
    ({ left, top, width, height, right: left + width, bottom: top + height, x: left, y: top, toJSON() {} }) as DOMRect;

  it("Shift on the knob snaps to 15°; the drag leaves two steps; a double-click picks the clip under the pointer", async () => {
    vi.useFakeTimers();
    const { store, sent } = panelStore("V1: A0-48; V2: B0-48");
    store.runOps([{ name: "set_clip_transform", args: { clipId: "B", transform: { scaleX: 0.25, scaleY: 0.25, positionX: 0.5 } } }]);
    store.applySelection(["A"]);
    const canvas = document.createElement("canvas");
    canvas.getBoundingClientRect = () => rect(0, 0, 200, 100);
    sent.length = 0;
    render(() => <ViewerOverlay store={store} canvas={() => canvas} />);
    const knob = document.querySelector("[data-handle='rotate']") as HTMLElement;
    expect(knob.title).toBe("Rotate (Shift snaps to 15°)");
    // Centre (100, 50); a point at 37° clockwise from straight up, in normalized units.
    const angle = (37 * Math.PI) / 180;
    const nx = Math.sin(angle) * 0.5;
    const ny = Math.cos(angle) * 0.5;
    fireEvent.pointerDown(knob, { button: 0, clientX: 100, clientY: 20 });
    fireEvent.pointerMove(window, { clientX: 100 + nx * 100, clientY: 50 - ny * 50, shiftKey: true });
    expect(screen.getByTestId("overlay-readout").textContent).toBe("100% · 0.00, 0.00 · 30°");
    fireEvent.pointerUp(window, {});
    expect(sent.map((b) => [b.ops[0].args, b.coalesce])).toEqual([
      [{ clipId: "A", transform: { rotation: 30 } }, true],
      [{ clipId: "A", transform: {} }, false],
    ]);
    expect(screen.queryByTestId("overlay-readout")).toBeNull();
    store.undo();
    expect(clipOf(store, "A").transform?.rotation).toBe(30);
    store.undo();
    expect(clipOf(store, "A").transform).toBeNull();

    store.setReadOnly(true);
    expect(document.querySelector("[data-handle-box]")).toBeNull();
    // x = 0.5 normalized → 150 px: inside B's box on the higher track.
    fireEvent.dblClick(document.querySelector("[data-viewer-overlay]")!, { clientX: 150, clientY: 50 });
    expect(store.selection().clipIds).toEqual(["B"]);
    fireEvent.dblClick(document.querySelector("[data-viewer-overlay]")!, { clientX: 20, clientY: 50 });
    expect(store.selection().clipIds).toEqual(["A"]);
  });
});
