// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@solidjs/testing-library";
import { createSignal } from "solid-js";
import { afterEach, describe, expect, it, vi } from "vitest";
import { FloatingPanel, type FloatingPanelProps } from "./FloatingPanel";
import type { PanelState } from "./layout";
import { TOAST_EVENT, type ToastMessage } from "../../telemetry/toasts";

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  document.head.innerHTML = "";
});

function setup(extra: Partial<FloatingPanelProps> = {}, initial: Partial<PanelState> = {}) {
  const [state, setState] = createSignal<PanelState>({ mode: "docked", x: 80, y: 96, open: true, ...initial });
  const [title, setTitle] = createSignal("Assistant");
  const clicks: string[] = [];
  const keys: string[] = [];
  render(() => (
    <FloatingPanel
      id="assistant"
      title={title()}
      state={state()}
      setState={(patch) => setState((s) => ({ ...s, ...patch }))}
      render={() => (
        <button type="button" onClick={() => clicks.push("content")}>
          Send
        </button>
      )}
      closable
      onWindowKeyDown={(e) => keys.push(e.key)}
      accent="#3B82F6"
      {...extra}
    />
  ));
  return { state, setState, setTitle, clicks, keys };
}

const headerButton = (title: string, root: ParentNode = document) => root.querySelector(`button[title='${title}']`) as HTMLButtonElement;
const frame = () => document.querySelector("section[data-panel=assistant]") as HTMLElement | null;

describe("FloatingPanel", () => {
  it("undocks, drags by its header within the window, and docks again", () => {
    const { state } = setup();
    expect(frame()!.hasAttribute("data-floating")).toBe(false);
    fireEvent.click(headerButton("Undock into a floating panel"));
    expect(state().mode).toBe("floating");
    expect(frame()!.hasAttribute("data-floating")).toBe(true);
    expect(frame()!.parentElement!.parentElement).toBe(document.body);
    expect([frame()!.style.left, frame()!.style.top]).toEqual(["80px", "96px"]);
    expect(frame()!.style.getPropertyValue("--sw-accent-rgb").trim()).toBe("59 130 246");

    // A press on a header button starts no drag.
    fireEvent.pointerDown(headerButton("Dock"), { clientX: 90, clientY: 100 });
    fireEvent.pointerMove(window, { clientX: 400, clientY: 400 });
    fireEvent.pointerUp(window);
    expect([state().x, state().y]).toEqual([80, 96]);

    const title = screen.getByTitle("Assistant");
    fireEvent.pointerDown(title, { clientX: 100, clientY: 100 });
    fireEvent.pointerMove(window, { clientX: 300, clientY: 250 });
    expect([state().x, state().y]).toEqual([280, 246]);
    expect([frame()!.style.left, frame()!.style.top]).toEqual(["280px", "246px"]);
    // Past the edges: kept 120 × 40 px inside the window (jsdom's is 1024 × 768).
    fireEvent.pointerMove(window, { clientX: 5000, clientY: -300 });
    expect([state().x, state().y]).toEqual([904, 0]);
    fireEvent.pointerMove(window, { clientX: -50, clientY: 9000 });
    expect([state().x, state().y]).toEqual([0, 728]);
    fireEvent.pointerUp(window);
    fireEvent.pointerMove(window, { clientX: 500, clientY: 500 });
    expect([state().x, state().y]).toEqual([0, 728]);

    fireEvent.click(headerButton("Dock"));
    expect(state()).toEqual({ mode: "docked", x: 0, y: 728, open: true });
    expect(frame()!.hasAttribute("data-floating")).toBe(false);
    fireEvent.click(headerButton("Close"));
    expect(state().open).toBe(false);
    expect(frame()).toBeNull();
  });

  it("asks the shell for one native window per spell, drawing nothing meanwhile, and docks when it closes", () => {
    const asked: (() => void)[] = [];
    const { state, setState } = setup({ nativePopout: (closed) => asked.push(closed) });
    fireEvent.click(headerButton("Open in its own window (drag to another monitor)"));
    expect(state().mode).toBe("windowed");
    expect(frame()).toBeNull();
    setState((s) => ({ ...s, x: 5 }));
    setState((s) => ({ ...s, open: false }));
    setState((s) => ({ ...s, open: true }));
    expect(asked).toHaveLength(1);
    asked[0]();
    expect(state().mode).toBe("docked");
    expect(frame()).not.toBeNull();
    setState((s) => ({ ...s, mode: "windowed" }));
    expect(asked).toHaveLength(2);
  });

  it("floats with a toast when the page cannot open a pop-up", () => {
    const toasts: ToastMessage[] = [];
    const onToast = (e: Event) => toasts.push((e as CustomEvent<ToastMessage>).detail);
    window.addEventListener(TOAST_EVENT, onToast);
    const open = vi.spyOn(window, "open").mockReturnValue(null);
    const { state } = setup();
    fireEvent.click(headerButton("Open in its own window (drag to another monitor)"));
    window.removeEventListener(TOAST_EVENT, onToast);
    expect(open).toHaveBeenCalledWith("", "tolvo-wrenly-assistant", "width=860,height=560,popup=yes");
    expect(toasts).toEqual([{ message: "Pop-out windows aren't available here — floating the panel instead", type: "info" }]);
    expect(state().mode).toBe("floating");
    expect(frame()!.hasAttribute("data-floating")).toBe(true);
  });

  it("draws into a pop-up whose clicks, keys and title work, and docks when it closes", () => {
    const style = document.createElement("style");
    style.textContent = ".page-style {}";
    document.head.appendChild(style);
    const host = document.createElement("iframe");
    document.body.appendChild(host);
    const win = host.contentWindow!;
    const close = vi.fn();
    win.close = close;
    vi.spyOn(window, "open").mockReturnValue(win);
    const { state, setTitle, clicks, keys } = setup({}, { mode: "windowed" });
    const doc = win.document;

    expect(frame()).toBeNull();
    expect(doc.title).toBe("Splicewright — Assistant");
    expect(doc.head.querySelector("style")?.textContent).toBe(".page-style {}");
    expect([doc.body.style.margin, doc.body.style.padding, doc.body.style.overflow]).toEqual(["0px", "8px", "hidden"]);
    expect((doc.body.firstElementChild as HTMLElement).style.getPropertyValue("--sw-accent-rgb").trim()).toBe("59 130 246");
    setTitle("Assistant — Harbour");
    expect(doc.title).toBe("Splicewright — Assistant — Harbour");
    expect(doc.body.querySelector("span[title]")!.textContent).toBe("Assistant — Harbour");

    const send = [...doc.body.querySelectorAll("button")].find((b) => b.textContent === "Send")!;
    fireEvent.click(send);
    expect(clicks).toEqual(["content"]);
    fireEvent.keyDown(send, { key: "j" });
    expect(keys).toEqual(["j"]);

    // Its own header: back to the workspace, which closes the pop-up.
    expect(headerButton("Undock into a floating panel", doc)).toBeNull();
    fireEvent.click(headerButton("Return to the workspace", doc));
    expect(state().mode).toBe("docked");
    expect(close).toHaveBeenCalledTimes(1);
    expect(frame()).not.toBeNull();
    expect(doc.body.textContent).toBe("");

    // Closed by the user: its page hides, and the panel docks.
    fireEvent.click(headerButton("Open in its own window (drag to another monitor)"));
    expect(state().mode).toBe("windowed");
    expect(doc.body.textContent).toContain("Send");
    win.dispatchEvent(new Event("pagehide"));
    expect(state().mode).toBe("docked");
    expect(doc.body.textContent).toBe("");
    fireEvent.click(send);
    expect(clicks).toEqual(["content"]);
  });
});
