// Keeps exactly one feedback widget mounted in the first feedback slot on
// screen, and presses its buttons for the settings tab's launcher.
import {
  detectFeedbackPlatform,
  feedbackConfig,
  FEEDBACK_LAUNCHES,
  type FeedbackConfig,
  type LaunchKind,
  type LaunchResult,
} from "./config";

export interface FeedbackWidget {
  destroy(): void;
}
export interface WidgetModule {
  QaidFeedback?: new (config: FeedbackConfig) => FeedbackWidget;
}

type Loader = () => Promise<WidgetModule>;
let loader: Loader = () => import("./widget");
let loaded: Promise<WidgetModule> | null = null;

let environmentText = "";
let config: FeedbackConfig | null = null;
let widget: FeedbackWidget | null = null;
let widgetSlot: Element | null = null;
let mounting = false;
let checkAgain = false;
let observer: MutationObserver | null = null;
let scheduled = false;
let doc: Document | null = null;

const findSlot = () => doc?.querySelector("[data-qaid-slot]") ?? null;

function destroyWidget(): void {
  try {
    widget?.destroy();
  } catch {
    /* forgotten all the same */
  }
  widget = null;
  widgetSlot = null;
}

async function mount(): Promise<void> {
  if (widget) return;
  if (mounting) {
    checkAgain = true;
    return;
  }
  if (!doc || doc.querySelector("[data-qaid-embed]") || !findSlot()) return;
  mounting = true;
  checkAgain = false;
  try {
    loaded ??= loader().catch((error) => {
      loaded = null;
      throw error;
    });
    const module = await loaded;
    const Widget = module.QaidFeedback;
    const slot = findSlot();
    if (Widget && slot && config) {
      widget = new Widget(config);
      widgetSlot = slot;
    }
  } catch (error) {
    console.warn("[qaid-feedback] widget did not mount", error);
  } finally {
    mounting = false;
    if (checkAgain) {
      checkAgain = false;
      syncFeedbackWidget();
    }
  }
}

export function syncFeedbackWidget(): void {
  try {
    const slot = findSlot();
    if (widget && widgetSlot === slot && slot?.querySelector("[data-qaid-embed]")) return;
    destroyWidget();
    if (slot) void mount();
  } catch (error) {
    console.warn("[qaid-feedback] widget did not mount", error);
  }
}

/** Tags the page's address with the app and platform, and keeps the widget in the slot from now on. */
export function mountFeedbackWidget(app: string, win: Window = window): void {
  doc = win.document;
  const platform = detectFeedbackPlatform(win.navigator.userAgent, win.navigator.maxTouchPoints || 0);
  const tag = `${app}-${platform}`;
  try {
    const url = new URL(win.location.href);
    if (url.searchParams.get("app") !== tag) {
      url.searchParams.set("app", tag);
      win.history.replaceState(win.history.state, "", url.toString());
    }
  } catch {
    /* the address stays as it is */
  }
  const environment = JSON.stringify({ kind: "webview", app, platform });
  if (environment !== environmentText) {
    environmentText = environment;
    config = feedbackConfig({ kind: "webview", app, platform });
    destroyWidget();
  }
  syncFeedbackWidget();
  if (!observer) {
    const frame = win.requestAnimationFrame?.bind(win) ?? ((fn: FrameRequestCallback) => win.setTimeout(() => fn(0), 16));
    const Observer = (win as unknown as { MutationObserver: typeof MutationObserver }).MutationObserver;
    const watcher = new Observer(() => {
      if (scheduled) return;
      scheduled = true;
      frame(() => {
        scheduled = false;
        syncFeedbackWidget();
      });
    });
    watcher.observe(doc, { childList: true, subtree: true });
    observer = watcher;
  }
}

export function findWidgetButton(kind: LaunchKind, d: Document = document): HTMLElement | null {
  const launch = FEEDBACK_LAUNCHES.find((l) => l.kind === kind);
  const embed = launch ? d.querySelector("[data-qaid-slot] [data-qaid-embed]") : null;
  return (embed?.shadowRoot?.querySelector(`.${launch!.button}`) as HTMLElement | null) ?? null;
}

export interface FeedbackLaunchDeps {
  doc?: Document;
  online?: () => boolean;
  afterPaint?: (fn: () => void) => void;
}

const twoFrames = (fn: () => void) => requestAnimationFrame(() => requestAnimationFrame(() => fn()));

export function launchFeedback(kind: LaunchKind, close: () => void, deps: FeedbackLaunchDeps = {}): LaunchResult {
  const d = deps.doc ?? document;
  const online = deps.online ?? (() => typeof navigator === "undefined" || navigator.onLine !== false);
  if (!online()) return "offline";
  if (!findWidgetButton(kind, d)) return "unavailable";
  close();
  (deps.afterPaint ?? twoFrames)(() => findWidgetButton(kind, d)?.click());
  return "opened";
}

/** Test seams: the module loader, and a fresh module state. */
export function setWidgetLoaderForTests(next: Loader): void {
  loader = next;
  loaded = null;
}
export function resetFeedbackForTests(): void {
  destroyWidget();
  observer?.disconnect();
  observer = null;
  environmentText = "";
  config = null;
  mounting = checkAgain = scheduled = false;
  loaded = null;
  doc = null;
}
