// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@solidjs/testing-library";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setDiagSink } from "../telemetry/diagLog";
import { ToastHost } from "./ToastHost";
import { showToast, type ToastMessage } from "../telemetry/toasts";

type ToastWindow = { __tolvoToastHosted?: boolean; __tolvoToastQueue?: ToastMessage[] };
const w = window as unknown as ToastWindow;
const log: string[] = [];

beforeEach(() => {
  vi.useFakeTimers();
  delete w.__tolvoToastHosted;
  delete w.__tolvoToastQueue;
  log.length = 0;
  setDiagSink((line) => void log.push(line));
});
afterEach(() => {
  cleanup();
  setDiagSink(null);
  delete w.__tolvoToastHosted;
  delete w.__tolvoToastQueue;
  vi.useRealTimers();
});

const shown = () => screen.queryAllByRole("status").map((el) => `${el.dataset.toastType}:${el.textContent}`);

describe("showToast", () => {
  it.each([
    ["error", undefined, true],
    ["info", "info", false],
    ["success", "success", false],
  ] as const)("a %s toast reaches the diagnostic log: %s", (kind, type, logged) => {
    showToast("Something", type);
    expect(w.__tolvoToastQueue).toEqual([{ message: "Something", type: kind }]);
    expect(log.some((l) => l.endsWith("[toast] Something"))).toBe(logged);
  });

  it("queues before a host mounts; the first host shows the queue once", () => {
    showToast("early", "info");
    render(() => <ToastHost />);
    expect(shown()).toEqual(["info:early"]);
    expect(w.__tolvoToastQueue).toEqual([]);
    render(() => <ToastHost />);
    expect(shown()).toEqual(["info:early"]);
    showToast("late", "success");
    expect(w.__tolvoToastQueue).toEqual([]);
    expect(shown()).toEqual(["info:early", "success:late", "success:late"]);
  });
});

describe("ToastHost", () => {
  it.each([
    [undefined, 5_000],
    [12_000, 12_000],
  ])("a toast with duration %s stays %s ms", (duration, ms) => {
    render(() => <ToastHost />);
    showToast("hold", "error", { duration });
    vi.advanceTimersByTime(ms - 1);
    expect(shown()).toHaveLength(1);
    vi.advanceTimersByTime(1);
    expect(shown()).toHaveLength(0);
  });

  it("runs an action after removing its toast, and closes on the X", () => {
    render(() => <ToastHost />);
    const clicked: number[] = [];
    showToast("with action", "info", { action: { label: "Undo", onClick: () => void clicked.push(shown().length) } });
    fireEvent.click(screen.getByText("Undo"));
    expect(clicked).toEqual([0]);
    showToast("closable", "info");
    fireEvent.click(screen.getByLabelText("Close"));
    expect(shown()).toEqual([]);
  });

  it("copies an error toast on click and confirms for 1.5 s", async () => {
    const written: string[] = [];
    Object.defineProperty(navigator, "clipboard", {
      configurable: true,
      value: { writeText: async (t: string) => void written.push(t) },
    });
    render(() => <ToastHost />);
    showToast("disk full");
    const toast = screen.getByRole("status");
    expect(toast.getAttribute("title")).toBe("Click to copy");
    fireEvent.click(toast);
    await vi.advanceTimersByTimeAsync(0);
    expect(written).toEqual(["disk full"]);
    expect(shown()).toEqual(["info:Copied to clipboard"]);
    vi.advanceTimersByTime(1_500);
    expect(shown()).toEqual([]);
  });
});
