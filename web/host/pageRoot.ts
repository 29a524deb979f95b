// The page root's plain rules: which windows are pop-out panels, which
// dropped files are footage, and which deep links may be exchanged.
export const POPOUT_PANELS = ["program", "source", "bin", "color", "timeline"] as const;
export type PopoutPanel = (typeof POPOUT_PANELS)[number];

/** The pop-out panel a window's query names, or null for the full editor. */
export function popoutPanelOf(search: string): PopoutPanel | null {
  const panel = new URLSearchParams(search).get("panel");
  return (POPOUT_PANELS as readonly string[]).includes(panel ?? "") ? (panel as PopoutPanel) : null;
}

const FOOTAGE = /\.(mp4|mov|m4v|webm)$/i;

export function importableDroppedPaths(paths: readonly string[]): string[] {
  return paths.filter((p) => FOOTAGE.test(p));
}

/** The non-empty "code" query parameter of a deep link, or null. */
export function handoffCodeOf(url: string): string | null {
  try {
    const code = new URL(url).searchParams.get("code");
    return code ? code : null;
  } catch {
    return null;
  }
}

export interface PendingSignIn {
  verifier: string;
}

export interface DeepLinkDeps {
  /** The browser sign-in this window started and still waits for, or null. */
  pendingSignIn: () => PendingSignIn | null;
  exchange: (code: string, verifier: string) => Promise<unknown> | void;
  log: (message: string) => void;
}

/**
 * A code is exchanged only for a sign-in this window started, and always
 * with its verifier: another program must not sign the editor into an
 * account of its choosing.
 */
export function handleDeepLinks(urls: readonly string[], deps: DeepLinkDeps): void {
  for (const url of urls) {
    const code = handoffCodeOf(url);
    if (code === null) continue;
    const pending = deps.pendingSignIn();
    if (!pending) {
      deps.log("ignored a sign-in link: no browser sign-in is waiting in this window");
      continue;
    }
    void Promise.resolve(deps.exchange(code, pending.verifier)).catch(() => {});
  }
}
