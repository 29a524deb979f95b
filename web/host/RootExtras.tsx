// What the page root adds to the editor for accounts and telemetry: the
// account state and operations, the settings tabs "Account", "Diagnostics"
// and "Feedback", the toolbar's feedback slot, the capability probe view
// and the deep-link listener.
import { createSignal, lazy, type JSX } from "solid-js";
import { feedbackSettingsTab } from "./feedback/FeedbackLauncher";
import { FeedbackSlot } from "./feedback/FeedbackSlot";
import { mountFeedbackWidget } from "./feedback/mount";
import { afterFirstPaint } from "../workspace/afterFirstPaint";
import { accountSettingsTab, createPageAccount, listenForSignInLinks, preloadAccountSettings } from "./PageAccount";
import type { AccountStore } from "../server/accountActions";

export type RootView = "editor" | "probe";

// Shown only on demand: loaded when first shown.
const CapabilityProbePage = lazy(() =>
  import("../workspace/settings/CapabilityProbePage").then((m) => ({ default: m.CapabilityProbePage })),
);
const DiagnosticsTab = lazy(() => import("../workspace/settings/DiagnosticsTab").then((m) => ({ default: m.DiagnosticsTab })));

/** Call while the page root is created, after the editor store. */
export function createRootExtras(store: AccountStore) {
  const [view, setView] = createSignal<RootView>("editor");
  const account = createPageAccount(store, () => setView("editor"));

  const settingsExtras = [
    accountSettingsTab(account),
    { id: "diagnostics", label: "Diagnostics", render: () => <DiagnosticsTab onOpenProbe={() => setView("probe")} /> },
    feedbackSettingsTab(),
  ];

  /** Once the pairings are restored: the account loads its projects and binds. */
  function pairingsRestored(): void {
    account.start();
  }

  /** When the page has mounted. */
  function mountFeedback(): void {
    mountFeedbackWidget("splicewright");
    afterFirstPaint(() => {
      preloadAccountSettings();
      void DiagnosticsTab.preload();
      void CapabilityProbePage.preload();
    });
  }

  /** Sign-in links handed over by a second launch; resolves to the function that stops listening. */
  function listenForDeepLinks(): Promise<() => void> {
    // Outside the shell there is no deep-link service to listen to.
    return listenForSignInLinks(account).catch(() => () => undefined);
  }

  const ProbeView = (): JSX.Element => (
    <div class="flex min-h-0 flex-1 flex-col gap-2">
      <button
        type="button"
        class="self-start rounded border border-white/10 bg-white/5 px-2 py-1 text-[12px] text-gray-200 hover:bg-white/10"
        onClick={() => setView("editor")}
      >
        ← Back to the editor
      </button>
      <CapabilityProbePage />
    </div>
  );

  return {
    account,
    view,
    setView,
    settingsExtras,
    toolbarExtra: () => <FeedbackSlot class="mr-1" />,
    hostProject: account.hostProject,
    projectId: account.currentProjectId,
    pairingsRestored,
    mountFeedback,
    listenForDeepLinks,
    ProbeView,
  };
}
