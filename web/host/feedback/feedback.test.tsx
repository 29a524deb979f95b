// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@solidjs/testing-library";
import { createSignal, For, Show } from "solid-js";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setApiFetch } from "../../server/apiFetch";
import { createServerRouting } from "../../server/routing";
import { detectFeedbackPlatform, feedbackConfig } from "./config";
import { FeedbackLauncher } from "./FeedbackLauncher";
import { FeedbackSlot } from "./FeedbackSlot";
import { launchFeedback, mountFeedbackWidget, resetFeedbackForTests, setWidgetLoaderForTests, type FeedbackWidget } from "./mount";
import { QaidFeedback } from "./widget";

// Everything the page sends leaves through the shell's HTTP service.
const httpSent: [string, RequestInit][] = [];
vi.mock("../../platform/http", () => ({
  httpFetch: async (input: string, init: RequestInit) => (httpSent.push([String(input), init]), new Response('{"data":{"id":1}}')),
}));
// The build's settings (.env), which the tests read as the build does.
const SERVICE_URL = import.meta.env.VITE_FEEDBACK_SERVICE_URL as string;
const SERVICE_HOST = new URL(SERVICE_URL).hostname;

describe("detectFeedbackPlatform", () => {
  it.each([
    ["Mozilla/5.0 (iPad; CPU OS 17_0 like Mac OS X)", 5, "ipad"],
    ["Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)", 5, "ipad"],
    ["Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)", 0, "macos"],
    ["Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X)", 5, "ios"],
    ["Mozilla/5.0 (Linux; Android 14; Pixel 8)", 5, "android"],
    ["Mozilla/5.0 (Windows NT 10.0; Win64; x64)", 0, "windows"],
    ["Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15", 0, "linux"],
    ["Mozilla/5.0 (X11; FreeBSD amd64)", 0, "linux"],
    ["curl/8", 0, "unknown"],
    ["mozilla/5.0 (windows nt 10.0)", 0, "unknown"],
  ])("%s with %d touch points is %s", (ua, touch, platform) => expect(detectFeedbackPlatform(ua, touch)).toBe(platform));
});

// Frames run only when the test says so.
let frames: FrameRequestCallback[] = [];
const runFrame = async () => {
  await new Promise((r) => setTimeout(r, 0)); // the observer's records arrive as a microtask
  const now = frames;
  frames = [];
  for (const f of now) f(0);
  await new Promise((r) => setTimeout(r, 0));
};
let made: { slot: Element | null; destroyed: boolean }[] = [];
class FakeWidget implements FeedbackWidget {
  record = { slot: document.querySelector("[data-qaid-slot]"), destroyed: false };
  embed = document.createElement("div");
  constructor() {
    made.push(this.record);
    this.embed.setAttribute("data-qaid-embed", "");
    this.record.slot?.append(this.embed);
  }
  destroy() {
    this.record.destroyed = true;
    this.embed.remove();
  }
}

beforeEach(() => {
  frames = [];
  made = [];
  vi.stubGlobal("requestAnimationFrame", (f: FrameRequestCallback) => frames.push(f));
  setWidgetLoaderForTests(async () => ({ QaidFeedback: FakeWidget }));
  history.replaceState(null, "", "/index.html?x=1");
});
afterEach(() => {
  cleanup();
  resetFeedbackForTests();
  vi.unstubAllGlobals();
  document.body.innerHTML = "";
});

const settle = () => new Promise((r) => setTimeout(r, 0));

describe("mountFeedbackWidget", () => {
  it("tags the address with app and platform, replacing another value and keeping the rest", () => {
    vi.spyOn(navigator, "userAgent", "get").mockReturnValue("Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15");
    history.replaceState({ keep: 1 }, "", "/index.html?app=old&x=1");
    mountFeedbackWidget("splicewright");
    expect(location.search).toBe("?app=splicewright-linux&x=1");
    expect(history.state).toEqual({ keep: 1 });
    const spy = vi.spyOn(history, "replaceState");
    mountFeedbackWidget("splicewright");
    expect(spy).not.toHaveBeenCalled();
  });

  it("mounts one widget in the first slot, once for many changes in a frame, and moves with a re-rendered slot", async () => {
    const [shown, setShown] = createSignal(true);
    const [key, setKey] = createSignal(0);
    render(() => (
      <div>
        <Show when={shown()}>
          <For each={[key()]}>{() => <FeedbackSlot class="mr-1" />}</For>
        </Show>
        <FeedbackSlot />
      </div>
    ));
    const first = document.querySelector("[data-qaid-slot]")!;
    expect(first.className).toBe("flex shrink-0 items-center mr-1");
    mountFeedbackWidget("splicewright");
    await settle();
    expect(made.map((m) => m.slot)).toEqual([first]);

    await runFrame();
    for (let i = 0; i < 10; i++) document.body.append(document.createElement("span"));
    await settle();
    expect(frames).toHaveLength(1);
    await runFrame();
    expect(made).toHaveLength(1);

    setKey(1);
    await runFrame();
    await settle();
    const second = document.querySelector("[data-qaid-slot]")!;
    expect(second).not.toBe(first);
    expect(made.map((m) => [m.slot, m.destroyed])).toEqual([
      [first, true],
      [second, false],
    ]);

    // With the editor gone, the widget moves to the slot that is left.
    setShown(false);
    await runFrame();
    await settle();
    expect(made).toHaveLength(3);
    expect(made[2].slot).toBe(document.querySelectorAll("[data-qaid-slot]")[0]);
  });

  it("a check while the module loads ends in exactly one widget; a module that fails warns and tries again later", async () => {
    let release!: () => void;
    setWidgetLoaderForTests(() => new Promise((r) => (release = () => r({ QaidFeedback: FakeWidget }))));
    render(() => <FeedbackSlot />);
    mountFeedbackWidget("splicewright");
    document.body.append(document.createElement("i"));
    await runFrame();
    release();
    await settle();
    await settle();
    expect(made).toHaveLength(1);
    expect(document.querySelectorAll("[data-qaid-embed]")).toHaveLength(1);
  });

  it("a loader that fails warns and the next change tries again", async () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    let fail = true;
    setWidgetLoaderForTests(async () => {
      if (fail) throw new Error("chunk missing");
      return { QaidFeedback: FakeWidget };
    });
    render(() => <FeedbackSlot />);
    mountFeedbackWidget("splicewright");
    await settle();
    expect(warn).toHaveBeenCalledWith("[qaid-feedback] widget did not mount", expect.any(Error));
    fail = false;
    document.body.append(document.createElement("i"));
    await runFrame();
    await settle();
    expect(made).toHaveLength(1);
  });
});

/** A page whose slot holds a widget embed with the given buttons. */
function pageWithWidget(buttons: string[]) {
  const slot = document.createElement("div");
  slot.setAttribute("data-qaid-slot", "");
  const embed = document.createElement("div");
  embed.setAttribute("data-qaid-embed", "");
  const root = embed.attachShadow({ mode: "open" });
  const clicks: string[] = [];
  for (const kind of buttons) {
    const b = document.createElement("button");
    b.className = `qaid-btn-${kind}`;
    b.onclick = () => void clicks.push(kind);
    root.append(b);
  }
  slot.append(embed);
  document.body.append(slot);
  return { clicks, embed };
}

describe("launchFeedback and the launcher", () => {
  it("offline and not-ready launches say so and keep the dialog; an opened one closes first and clicks two frames later", () => {
    const closes: string[] = [];
    const later: (() => void)[] = [];
    const deps = { afterPaint: (fn: () => void) => void later.push(fn) };
    expect(launchFeedback("up", () => closes.push("x"), { ...deps, online: () => false })).toBe("offline");
    expect(launchFeedback("up", () => closes.push("x"), deps)).toBe("unavailable");
    const { clicks, embed } = pageWithWidget(["up", "down"]);
    expect(launchFeedback("record", () => closes.push("x"), deps)).toBe("unavailable");
    expect(closes).toEqual([]);
    expect(launchFeedback("down", () => closes.push("closed"), deps)).toBe("opened");
    expect([closes, clicks]).toEqual([["closed"], []]);
    later.shift()!();
    expect(clicks).toEqual(["down"]);
    launchFeedback("up", () => {}, deps);
    embed.remove();
    later.shift()!();
    expect(clicks).toEqual(["down"]);
  });

  it("offers recording only when the widget shows its record button, and shows the launch messages", () => {
    pageWithWidget(["up", "down"]);
    const { unmount } = render(() => <FeedbackLauncher close={() => {}} deps={{ online: () => false }} />);
    expect([...document.querySelectorAll("[data-qaid-launch]")].map((b) => b.textContent)).toEqual([
      "Something I like",
      "Something's wrong",
    ]);
    expect(screen.getByTestId("feedback-launcher").querySelector("p")!.textContent).toBe(
      `Each one takes a screenshot of the app for you to draw on, then asks what happened. It goes to the Larkspurworks team on ${SERVICE_HOST}.`,
    );
    fireEvent.click(screen.getByText("Something I like"));
    expect(screen.getByRole("status").textContent).toBe(`You're offline. Feedback needs a connection to ${SERVICE_HOST}.`);
    unmount();
    document.body.innerHTML = "";
    pageWithWidget(["up", "down", "record"]);
    render(() => <FeedbackLauncher close={() => {}} />);
    const record = document.querySelector('[data-qaid-launch="record"]') as HTMLElement;
    expect(record.textContent).toBe("Record the screen");
    expect(record.getAttribute("style")).toContain("--qaid-launch-color: light-dark(#111827, #ffffff)");
    expect(screen.getByTestId("feedback-launcher").querySelector("p")!.textContent).toContain(" Or record the screen instead.");
  });
});

describe("the widget", () => {
  it("is configured with the build's feedback service and key", () => {
    expect(SERVICE_HOST).not.toBe("");
    const config = feedbackConfig({ kind: "webview", app: "splicewright", platform: "linux" });
    expect([config.endpoint, config.apiKey]).toEqual([`${SERVICE_URL}/api/feedback`, import.meta.env.VITE_FEEDBACK_API_KEY]);
    expect(config.apiKey).toMatch(/^[a-z0-9]{25}$/);
  });

  it("puts its buttons in an open shadow root, and sends a message with the project's key and no account token", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const slot = document.createElement("div");
    slot.setAttribute("data-qaid-slot", "");
    document.body.append(slot);
    const widget = new QaidFeedback(feedbackConfig({ kind: "webview", app: "splicewright", platform: "linux" }));
    const embed = slot.querySelector("[data-qaid-embed]")!;
    const buttons = [...embed.shadowRoot!.querySelectorAll("button")].map((b) => b.className);
    expect(buttons).toEqual(["qaid-theme-neon qaid-btn-up", "qaid-theme-neon qaid-btn-down"]);

    // Signed in to a service on the same address: its token stays with the service's own calls.
    httpSent.length = 0;
    setApiFetch(
      createServerRouting(
        () => ({ serverUrl: SERVICE_URL, token: "account-token" }),
        async (input, init) => {
          httpSent.push([String(input), init!]);
          return new Response('{"data":{"id":1}}');
        },
      ),
    );
    const sent = httpSent;
    (embed.shadowRoot!.querySelector(".qaid-btn-down") as HTMLButtonElement).click();
    await vi.waitFor(() => expect(document.querySelector("[data-qaid-dialog]")).not.toBeNull());
    const dialog = document.querySelector("[data-qaid-dialog]")!.shadowRoot!;
    (dialog.querySelector(".qaid-submit") as HTMLButtonElement).click();
    expect(dialog.querySelector(".qaid-status")!.textContent).toBe("Write a few words first.");
    (dialog.querySelector("textarea") as HTMLTextAreaElement).value = "  The blade missed  ";
    (dialog.querySelector(".qaid-submit") as HTMLButtonElement).click();
    await vi.waitFor(() => expect(dialog.querySelector(".qaid-status")!.textContent).toBe("Thanks — sent."));
    const [url, init] = sent[0];
    expect(sent).toHaveLength(1);
    expect(url).toBe(`${SERVICE_URL}/api/feedback`);
    const headers = new Headers(init.headers);
    expect(headers.get("X-Feedback-Key")).toBe(import.meta.env.VITE_FEEDBACK_API_KEY);
    expect(headers.has("Authorization")).toBe(false);
    expect(JSON.parse(init.body as string)).toMatchObject({ kind: "down", message: "The blade missed", pageUrl: location.href });
    widget.destroy();
    expect(document.querySelector("[data-qaid-embed]")).toBeNull();
    expect(document.querySelector("[data-qaid-dialog]")).toBeNull();
  });
});
