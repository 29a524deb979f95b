// @vitest-environment jsdom
import { fireEvent, render, screen } from "@solidjs/testing-library";
import { createSignal } from "solid-js";
import { describe, expect, it, vi } from "vitest";
import { TEST_MEDIA } from "../../ops/testing/media";
import { makeStore } from "../../store/testing/storeFixture";
import { usePanelTestPage } from "../testing/panelPage";
import { ProgramMonitorView } from "./ProgramMonitorView";
import { SourceMonitorView } from "./SourceMonitorView";

usePanelTestPage();

describe("program monitor", () => {
  function mount(zoom = 1) {
    // The viewport measures 960 × 540; the sequence is 1920 × 1080.
    vi.spyOn(HTMLElement.prototype, "clientWidth", "get").mockImplementation(function (this: HTMLElement) {
      return this.dataset.testid === "program-viewport" ? 960 : 0;
    });
    vi.spyOn(HTMLElement.prototype, "clientHeight", "get").mockImplementation(function (this: HTMLElement) {
      return this.dataset.testid === "program-viewport" ? 540 : 0;
    });
    const { store } = makeStore({ timeline: "V1: A0-48 B48-96" });
    const [programZoom, setProgramZoom] = createSignal(zoom);
    render(() => <ProgramMonitorView store={store} programZoom={programZoom} setProgramZoom={setProgramZoom} />);
    return { store, programZoom, setProgramZoom };
  }

  it("fits the frame in the viewport and steps the zoom with its buttons", () => {
    const { programZoom, setProgramZoom } = mount();
    const picture = screen.getByTestId("program-canvas").parentElement!;
    expect([picture.style.width, picture.style.height]).toEqual(["960px", "540px"]);
    expect(screen.getByTestId("program-fit").textContent).toBe("50%");
    const seen: number[] = [];
    for (const title of ["Zoom in", "Zoom in"]) {
      fireEvent.click(screen.getByTitle(title));
      seen.push(programZoom());
    }
    expect(seen).toEqual([1.5, 2]);
    fireEvent.click(screen.getByTitle("Fit the whole frame in the panel"));
    expect(programZoom()).toBe(1);
    setProgramZoom(1.2);
    fireEvent.click(screen.getByTitle("Zoom out"));
    expect(programZoom()).toBe(1);
    setProgramZoom(0.25);
    fireEvent.click(screen.getByTitle("Zoom out"));
    expect(programZoom()).toBe(0.25);
    fireEvent.click(screen.getByTitle("Fit the whole frame in the panel"));
    expect(programZoom()).toBe(1);
    expect(screen.getByTitle("Zoom in").parentElement!.title).toBe("Ctrl-scroll over the picture to zoom");
  });

  it("zooms on a Ctrl-wheel only, counting a line as 16 pixels", () => {
    const { programZoom, setProgramZoom } = mount();
    const viewport = screen.getByTestId("program-viewport");
    const wheel = (init: WheelEventInit) => {
      const e = new WheelEvent("wheel", { bubbles: true, cancelable: true, ...init });
      viewport.dispatchEvent(e);
      return e.defaultPrevented;
    };
    expect(wheel({ deltaY: 100 })).toBe(false);
    expect(programZoom()).toBe(1);
    expect(wheel({ deltaY: 100, ctrlKey: true })).toBe(true);
    expect(programZoom()).toBeCloseTo(Math.exp(-0.22), 12);
    setProgramZoom(1);
    wheel({ deltaY: 3, deltaMode: 1, metaKey: true });
    expect(programZoom()).toBeCloseTo(Math.exp(-0.22 * 0.48), 12);
  });

  it("ends at the sequence's last frame", () => {
    const { store } = mount();
    fireEvent.click(screen.getByTitle("Go to end (End)"));
    expect(store.playhead()).toBe(95);
    fireEvent.click(screen.getByTitle("Go to start (Home)"));
    expect(store.playhead()).toBe(0);
  });
});

describe("source monitor", () => {
  it("shows only while a clip is open, with its marks, and ends at the clip's last frame", () => {
    const { store, world } = makeStore();
    world.resolver().registerRemote({
      assetId: "m",
      origin: { kind: "native-path", path: "/media/m.mp4" },
      fingerprint: { v: 1, bytes: 1, headHash: "0", tailHash: "0" },
      asset: { media: TEST_MEDIA[0].info, ptsTable: null, rotation: 0 },
      label: "m.mp4",
    });
    render(() => <SourceMonitorView store={store} />);
    expect(screen.queryByTestId("source-monitor")).toBeNull();
    store.source.open("m");
    expect(screen.getByTitle("m.mp4").textContent).toBe("m.mp4");
    store.source.applyMarks({ inFrame: 4, outFrame: null });
    expect(screen.getByText("[4 → –]")).toBeTruthy();
    fireEvent.click(screen.getByTitle("Go to end (End)"));
    expect(store.source.playhead()).toBe(store.source.doc()!.durationFrames() - 1);
    fireEvent.click(screen.getByTitle("Close (Esc)"));
    expect(screen.queryByTestId("source-monitor")).toBeNull();
  });
});
