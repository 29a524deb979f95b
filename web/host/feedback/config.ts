// What the feedback widget is given: the build's feedback settings, its
// theme, its icons, and the platform tag of the page's address.

/** The feedback service's base address (a setting of the build, VITE_FEEDBACK_SERVICE_URL). */
export const FEEDBACK_SERVICE_URL: string = ((import.meta.env?.VITE_FEEDBACK_SERVICE_URL as string | undefined) ?? "").replace(/\/+$/, "");
/** The maker's project key there (a setting of the build, VITE_FEEDBACK_API_KEY); never logged or shown. */
export const FEEDBACK_API_KEY: string = (import.meta.env?.VITE_FEEDBACK_API_KEY as string | undefined) ?? "";

/** The feedback service's host name, as the launcher names it. */
export function feedbackHost(): string {
  try {
    return new URL(FEEDBACK_SERVICE_URL).hostname;
  } catch {
    return FEEDBACK_SERVICE_URL;
  }
}

export const FEEDBACK_COLORS = {
  positive: { light: "#059669", dark: "#00ff88" },
  negative: { light: "#dc2626", dark: "#ff0066" },
} as const;

export const FEEDBACK_ANNOTATION_PALETTE = ["#ff0066", "#00ff88", "#00e5ff", "#ffe600", "#b026ff", "#ffffff"];

const svg = (paths: string) =>
  `<svg class="qaid-icon" xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round">${paths}</svg>`;

export const THUMBS_UP_ICON = svg(
  '<path d="M7 10v12"/><path d="M15 5.9 14 10h5.8a2 2 0 0 1 1.9 2.6l-2.3 8a2 2 0 0 1-1.9 1.4H4a2 2 0 0 1-2-2v-8a2 2 0 0 1 2-2h2.8a2 2 0 0 0 1.8-1.1L12 2a3.1 3.1 0 0 1 3 3.9Z"/>',
);
export const THUMBS_DOWN_ICON = svg(
  '<path d="M17 14V2"/><path d="M9 18.1 10 14H4.2a2 2 0 0 1-1.9-2.6l2.3-8A2 2 0 0 1 6.5 2H20a2 2 0 0 1 2 2v8a2 2 0 0 1-2 2h-2.8a2 2 0 0 0-1.8 1.1L12 22a3.1 3.1 0 0 1-3-3.9Z"/>',
);
export const VIDEO_ICON = svg(
  '<path d="m16 13 5.2 3.5a.5.5 0 0 0 .8-.4V7.9a.5.5 0 0 0-.8-.4L16 11"/><rect x="2" y="6" width="14" height="12" rx="2"/>',
);

const ld = (pair: { light: string; dark: string }) => `light-dark(${pair.light}, ${pair.dark})`;
const GLOW = "light-dark(#05966966, #00ff8866)";

export const FEEDBACK_BUTTON_CSS = `:host { color-scheme: inherit; }
.qaid-buttons { gap: 6px; }
.qaid-theme-neon { background: light-dark(#f3f4f6, #0a0a0a); border: 1px solid currentColor; border-radius: 9999px; padding: 5px; line-height: 0; transition: all 0.3s ease; }
.qaid-theme-neon svg, .qaid-theme-neon .qaid-icon { width: 14px; height: 14px; }
.qaid-theme-neon.qaid-btn-up { color: ${ld(FEEDBACK_COLORS.positive)}; box-shadow: 0 0 3px light-dark(#05966944, #00ff8888); }
.qaid-theme-neon.qaid-btn-up:hover { box-shadow: 0 0 6px ${ld(FEEDBACK_COLORS.positive)}, 0 0 12px light-dark(#05966966, #00ff8866); }
.qaid-theme-neon.qaid-btn-down { color: ${ld(FEEDBACK_COLORS.negative)}; box-shadow: 0 0 3px light-dark(#dc262644, #ff006688); }
.qaid-theme-neon.qaid-btn-down:hover { box-shadow: 0 0 6px ${ld(FEEDBACK_COLORS.negative)}, 0 0 12px light-dark(#dc262666, #ff006666); }`;

export const FEEDBACK_MODAL_CSS = `.qaid-modal-box, .qaid-bottom-sheet-content, .qaid-annotate > *, .qaid-video-preview-box { --qaid-marker: ${ld(FEEDBACK_COLORS.positive)}; --qaid-primary: ${ld(FEEDBACK_COLORS.positive)}; --qaid-success: ${ld(FEEDBACK_COLORS.positive)}; --qaid-marker-text: light-dark(#ffffff, #0a0a0a); --qaid-error: ${ld(FEEDBACK_COLORS.negative)}; }
.qaid-modal-box, .qaid-annotate-toolbar, .qaid-video-preview-box { background: light-dark(#ffffff, #0a0a0a); border: 1px solid ${GLOW}; box-shadow: 0 0 6px light-dark(#05966933, #00ff8844), 0 0 24px light-dark(#0596691f, #00ff881f), 0 25px 50px -12px rgb(0 0 0 / 0.5); }
.qaid-modal-box { box-sizing: border-box; }
.qaid-modal-arrow-down { border-bottom-color: ${GLOW}; }
.qaid-modal-arrow-up { border-top-color: ${GLOW}; }
.qaid-textarea, .qaid-video-preview-box textarea { background: light-dark(#f9fafb, #050505); border-color: light-dark(#d1d5db, #262626); }
.qaid-annotate-tool, .qaid-action { background: light-dark(#f3f4f6, #111111); border-color: light-dark(#d1d5db, #262626); }
.qaid-annotate-tool:hover, .qaid-action:hover { background: light-dark(#ecfdf5, #00ff8814); border-color: var(--qaid-marker); }
.qaid-annotate-tool.qaid-active, .qaid-done, .qaid-done:hover { background: var(--qaid-marker); border-color: var(--qaid-marker); color: var(--qaid-marker-text); }
.qaid-submit, .qaid-done, .qaid-annotate-tool.qaid-active { box-shadow: 0 0 3px light-dark(#05966944, #00ff8888); }
.qaid-submit, .qaid-done { border-radius: 9999px; }
.qaid-submit:hover, .qaid-done:hover { filter: none; box-shadow: 0 0 6px var(--qaid-marker), 0 0 12px ${GLOW}; }
.qaid-annotate-canvas { box-shadow: 0 0 0 1px ${GLOW}, 0 10px 30px rgb(0 0 0 / 0.5); }`;

export interface FeedbackEnvironment {
  kind: "webview";
  app: string;
  platform: string;
}

export interface FeedbackConfig {
  endpoint: string;
  apiKey: string;
  container: string;
  captureVideo: boolean;
  buttonSize: string;
  buttonClass: string;
  positiveIcon: string;
  negativeIcon: string;
  colors: { positive: string; negative: string };
  css: string;
  feedbackMode: string;
  screenshotMethod: string;
  zIndex: number;
  annotationColor: string;
  annotationPalette: string[];
}

export function feedbackConfig(_environment: FeedbackEnvironment): FeedbackConfig {
  return {
    endpoint: `${FEEDBACK_SERVICE_URL}/api/feedback`,
    apiKey: FEEDBACK_API_KEY,
    container: "[data-qaid-slot]",
    captureVideo: true,
    buttonSize: "small",
    buttonClass: "qaid-theme-neon",
    positiveIcon: THUMBS_UP_ICON,
    negativeIcon: THUMBS_DOWN_ICON,
    colors: { positive: FEEDBACK_COLORS.positive.dark, negative: FEEDBACK_COLORS.negative.dark },
    css: `${FEEDBACK_BUTTON_CSS}\n${FEEDBACK_MODAL_CSS}`,
    feedbackMode: "annotate",
    screenshotMethod: "dom",
    zIndex: 1000,
    annotationColor: "#ff0066",
    annotationPalette: FEEDBACK_ANNOTATION_PALETTE,
  };
}

export function detectFeedbackPlatform(ua: string, touchPoints: number): string {
  if (ua.includes("iPad") || (ua.includes("Macintosh") && touchPoints > 1)) return "ipad";
  if (ua.includes("iPhone") || ua.includes("iPod")) return "ios";
  if (ua.includes("Android")) return "android";
  if (ua.includes("Windows")) return "windows";
  if (ua.includes("Macintosh") || ua.includes("Mac OS X")) return "macos";
  if (ua.includes("Linux") || ua.includes("X11")) return "linux";
  return "unknown";
}

export type LaunchKind = "up" | "down" | "record";
export type LaunchResult = "opened" | "unavailable" | "offline";

export const FEEDBACK_LAUNCHES: {
  kind: LaunchKind;
  label: string;
  icon: string;
  color: { light: string; dark: string };
  button: string;
}[] = [
  { kind: "up", label: "Something I like", icon: THUMBS_UP_ICON, color: FEEDBACK_COLORS.positive, button: "qaid-btn-up" },
  { kind: "down", label: "Something's wrong", icon: THUMBS_DOWN_ICON, color: FEEDBACK_COLORS.negative, button: "qaid-btn-down" },
  { kind: "record", label: "Record the screen", icon: VIDEO_ICON, color: { light: "#111827", dark: "#ffffff" }, button: "qaid-btn-record" },
];

export function feedbackLaunchMessage(result: LaunchResult): string | null {
  if (result === "unavailable") return "Feedback isn't ready yet. Try again in a moment.";
  if (result === "offline") return `You're offline. Feedback needs a connection to ${feedbackHost()}.`;
  return null;
}
