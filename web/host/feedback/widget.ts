// The feedback widget: a row of buttons in the slot (inside an open shadow
// root), and a dialog that takes a message, a screenshot of the page made
// here in the page, or a short screen recording where the webview can
// capture the screen, and sends them to the feedback service.
import { domToPng } from "modern-screenshot";
import { httpFetch } from "../../platform/http";
import type { FeedbackConfig, LaunchKind } from "./config";

export const RECORD_LIMIT_MS = 30_000;

const TITLES: Record<LaunchKind, string> = {
  up: "What do you like?",
  down: "What went wrong?",
  record: "Record the screen",
};

const BASE_CSS = `:host { all: initial; }
.qaid-buttons { display: flex; align-items: center; }
button { cursor: pointer; font: inherit; }
.qaid-overlay { position: fixed; inset: 0; display: flex; align-items: center; justify-content: center; background: rgb(0 0 0 / 0.45); font: 12px/1.4 system-ui, sans-serif; color: light-dark(#111827, #e5e7eb); color-scheme: dark; }
.qaid-modal-box { width: var(--qaid-modal-width, 420px); max-width: calc(100vw - 32px); padding: 16px; border-radius: 10px; display: flex; flex-direction: column; gap: 10px; }
.qaid-modal-box h2 { margin: 0; font-size: 13px; font-weight: 600; }
.qaid-textarea { width: 100%; box-sizing: border-box; min-height: 96px; resize: vertical; padding: 8px; border: 1px solid; border-radius: 6px; color: inherit; font: inherit; outline: none; }
.qaid-shot { max-height: 160px; max-width: 100%; object-fit: contain; border-radius: 4px; align-self: flex-start; }
.qaid-row { display: flex; gap: 8px; align-items: center; justify-content: flex-end; }
.qaid-row label { margin-right: auto; display: flex; gap: 6px; align-items: center; }
.qaid-action, .qaid-submit { padding: 5px 12px; border: 1px solid; border-radius: 6px; color: inherit; }
.qaid-submit { background: var(--qaid-marker); border-color: var(--qaid-marker); color: var(--qaid-marker-text); }
.qaid-submit:disabled { opacity: 0.5; cursor: default; }
.qaid-status { min-height: 1em; }
.qaid-status.qaid-error { color: var(--qaid-error); }`;

function el<K extends keyof HTMLElementTagNameMap>(tag: K, attrs: Record<string, string> = {}, text?: string): HTMLElementTagNameMap[K] {
  const node = document.createElement(tag);
  for (const [k, v] of Object.entries(attrs)) node.setAttribute(k, v);
  if (text !== undefined) node.textContent = text;
  return node;
}

/** Screen capture exists only where the webview offers it. */
export function canRecordScreen(): boolean {
  return (
    typeof navigator !== "undefined" && typeof navigator.mediaDevices?.getDisplayMedia === "function" && typeof MediaRecorder === "function"
  );
}

const asDataUrl = (blob: Blob) =>
  new Promise<string>((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error);
    reader.readAsDataURL(blob);
  });

async function recordScreen(stopButton: HTMLButtonElement): Promise<string> {
  const stream = await navigator.mediaDevices.getDisplayMedia({ video: true });
  const recorder = new MediaRecorder(stream);
  const chunks: Blob[] = [];
  recorder.ondataavailable = (e) => void chunks.push(e.data);
  const done = new Promise<void>((resolve) => (recorder.onstop = () => resolve()));
  const stop = () => recorder.state !== "inactive" && recorder.stop();
  stopButton.onclick = stop;
  const timer = setTimeout(stop, RECORD_LIMIT_MS);
  recorder.start();
  await done;
  clearTimeout(timer);
  for (const track of stream.getTracks()) track.stop();
  return asDataUrl(new Blob(chunks, { type: recorder.mimeType || "video/webm" }));
}

export class QaidFeedback {
  private readonly host: HTMLElement;
  private dialog: HTMLElement | null = null;

  constructor(private readonly config: FeedbackConfig) {
    const container = document.querySelector(config.container);
    if (!container) throw new Error(`no element matches ${config.container}`);
    this.host = el("div", { "data-qaid-embed": "" });
    const root = this.host.attachShadow({ mode: "open" });
    root.append(el("style", {}, `${BASE_CSS}\n${config.css}`));
    const row = el("div", { class: "qaid-buttons" });
    const add = (kind: LaunchKind, icon: string, label: string) => {
      const button = el("button", { type: "button", class: `${config.buttonClass} qaid-btn-${kind}`, title: label, "aria-label": label });
      button.innerHTML = icon;
      button.addEventListener("click", () => void this.open(kind));
      row.append(button);
    };
    add("up", config.positiveIcon, "Something I like");
    add("down", config.negativeIcon, "Something's wrong");
    if (config.captureVideo && canRecordScreen()) {
      add(
        "record",
        '<svg class="qaid-icon" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2"><circle cx="12" cy="12" r="6"/></svg>',
        "Record the screen",
      );
    }
    root.append(row);
    container.append(this.host);
  }

  destroy(): void {
    this.dialog?.remove();
    this.dialog = null;
    this.host.remove();
  }

  private async open(kind: LaunchKind): Promise<void> {
    if (this.dialog) return;
    // The picture is taken before the dialog covers the page.
    let screenshot: string | null = null;
    if (kind !== "record") {
      try {
        screenshot = await domToPng(document.documentElement, { scale: 1 });
      } catch (error) {
        console.warn("[qaid-feedback] no screenshot", error);
      }
    }
    const dialog = el("div", { "data-qaid-dialog": "" });
    dialog.style.cssText = `position:fixed;inset:0;z-index:${this.config.zIndex}`;
    const root = dialog.attachShadow({ mode: "open" });
    root.append(el("style", {}, `${BASE_CSS}\n${this.config.css}`));
    const overlay = el("div", { class: "qaid-overlay" });
    const box = el("div", { class: "qaid-modal-box", role: "dialog", "aria-label": TITLES[kind] });
    const message = el("textarea", { class: "qaid-textarea", placeholder: "Tell us what happened", "aria-label": "Your message" });
    const status = el("div", { class: "qaid-status", role: "status" });
    const attach = el("input", { type: "checkbox" });
    const cancel = el("button", { type: "button", class: "qaid-action" }, "Cancel");
    const send = el("button", { type: "button", class: "qaid-submit" }, "Send");
    box.append(el("h2", {}, TITLES[kind]), message);
    const row = el("div", { class: "qaid-row" });
    if (screenshot) {
      attach.checked = true;
      const label = el("label");
      label.append(attach, document.createTextNode("Attach a screenshot"));
      row.append(label);
      box.append(el("img", { class: "qaid-shot", src: screenshot, alt: "Screenshot of the editor" }));
    }
    let video: string | null = null;
    if (kind === "record") {
      const stop = el("button", { type: "button", class: "qaid-action" }, "Stop recording");
      box.append(stop);
      send.disabled = true;
      status.textContent = "Recording…";
      recordScreen(stop).then(
        (url) => {
          video = url;
          stop.remove();
          status.textContent = "Recording ready.";
          send.disabled = false;
        },
        (error: unknown) => {
          stop.remove();
          status.textContent = `Could not record the screen: ${error instanceof Error ? error.message : String(error)}`;
          status.classList.add("qaid-error");
        },
      );
    }
    row.append(cancel, send);
    box.append(row, status);
    overlay.append(box);
    root.append(overlay);
    // Typing here is not the editor's business.
    dialog.addEventListener("keydown", (e) => {
      e.stopPropagation();
      if (e.key === "Escape") this.closeDialog();
    });
    cancel.addEventListener("click", () => this.closeDialog());
    overlay.addEventListener("click", (e) => e.target === overlay && this.closeDialog());
    send.addEventListener("click", async () => {
      const text = message.value.trim();
      status.classList.remove("qaid-error");
      if (text === "") {
        status.textContent = "Write a few words first.";
        status.classList.add("qaid-error");
        return;
      }
      send.disabled = true;
      status.textContent = "Sending…";
      try {
        // Straight to the feedback service: it is not the maker's service, and no account token goes there.
        const res = await httpFetch(this.config.endpoint, {
          method: "POST",
          headers: { "Content-Type": "application/json", "X-Feedback-Key": this.config.apiKey },
          body: JSON.stringify({
            kind,
            message: text,
            pageUrl: location.href,
            userAgent: navigator.userAgent,
            screenshot: screenshot && attach.checked ? screenshot : null,
            ...(video ? { video } : {}),
          }),
        });
        if (!res.ok) {
          const body = (await res.json().catch(() => null)) as { error?: unknown } | null;
          throw new Error(typeof body?.error === "string" ? body.error : `the feedback service answered ${res.status}`);
        }
        status.textContent = "Thanks — sent.";
        setTimeout(() => this.closeDialog(), 1200);
      } catch (error) {
        send.disabled = false;
        status.textContent = `Not sent: ${error instanceof Error ? error.message : String(error)}`;
        status.classList.add("qaid-error");
      }
    });
    document.body.append(dialog);
    this.dialog = dialog;
    message.focus();
  }

  private closeDialog(): void {
    this.dialog?.remove();
    this.dialog = null;
  }
}
