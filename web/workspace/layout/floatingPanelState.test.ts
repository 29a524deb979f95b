import { createRoot, createSignal } from "solid-js";
import { describe, expect, it, vi } from "vitest";
import { createPanelWindows } from "./floatingPanelState";
import type { PanelState } from "./layout";

describe("a panel frame's native window", () => {
  it("is asked for once per windowed spell and docks the panel when it closes", () => {
    const { state, setState, nativePopout, renderPopup, dispose } = createRoot((dispose) => {
      const [state, setStateSignal] = createSignal<PanelState>({ mode: "docked", open: true, x: 0, y: 0 });
      const setState = (patch: Partial<PanelState>) => setStateSignal({ ...state(), ...patch });
      const nativePopout = vi.fn((_onClosed: () => void) => {});
      const renderPopup = vi.fn(() => () => {});
      const props = {
        id: "timeline",
        title: "Timeline",
        get state() {
          return state();
        },
        setState,
        nativePopout,
      };
      createPanelWindows(props, renderPopup);
      return { state, setState, nativePopout, renderPopup, dispose };
    });
    expect(nativePopout).not.toHaveBeenCalled();
    setState({ mode: "windowed" });
    setState({ x: 10 });
    expect(nativePopout).toHaveBeenCalledTimes(1);
    nativePopout.mock.calls[0][0]();
    expect(state().mode).toBe("docked");
    setState({ mode: "windowed" });
    expect(nativePopout).toHaveBeenCalledTimes(2);
    // A native window never needs the browser pop-up.
    expect(renderPopup).not.toHaveBeenCalled();
    dispose();
  });
});
