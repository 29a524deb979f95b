// The page root's account wiring: the operations over the real server link,
// the shell's secret service and opener, the deep-link listener and the
// settings tab "Account".
import { lazy } from "solid-js";
import { onOpenUrl } from "../platform/deeplink";
import type { Unlisten } from "../platform/events";
import { openUrl } from "../platform/opener";
import * as link from "../server/link";
import { clearModelsCache } from "../server/models";
import { createVerifierStore } from "../server/pkce";
import { shellSecretBox } from "../server/secretBox";
import { HOST_LABEL } from "../server/signIn";
import { diagLog } from "../telemetry/diagLog";
import { telemetryReport } from "../telemetry/entryPoints";
import { showToast } from "../telemetry/toasts";
import { createAccountActions, type AccountActions, type AccountStore } from "../server/accountActions";

// Shown only in the settings dialog: loaded with it.
const AccountSettings = lazy(() => import("../workspace/settings/AccountSettings").then((m) => ({ default: m.AccountSettings })));
export const preloadAccountSettings = () => void AccountSettings.preload();

export function createPageAccount(store: AccountStore, showEditor: () => void): AccountActions {
  return createAccountActions({
    store,
    link,
    fetch: link.apiFetch,
    verifier: createVerifierStore({
      storage: () => globalThis.localStorage,
      secrets: shellSecretBox(),
      warn: (error, operation) => telemetryReport(error, operation, {}, "warning"),
    }),
    openUrl: (url) => openUrl(url),
    report: telemetryReport,
    log: (tag, message) => diagLog(tag, message),
    clearModelsCache,
    showEditor,
    toast: (message) => showToast(message, "error"),
  });
}

/** Hands the codes of sign-in links that reach this window to the account operations. */
export function listenForSignInLinks(account: AccountActions): Promise<Unlisten> {
  return onOpenUrl((urls) => account.onDeepLink(urls));
}

export function accountSettingsTab(account: AccountActions) {
  return {
    id: "account",
    label: "Account",
    render: () => (
      <AccountSettings
        version={account.version}
        codeInput={account.codeInput}
        setCodeInput={account.setCodeInput}
        authError={account.authError}
        useCode={(text) => void account.useCode(text)}
        switchAccount={(i) => void account.switchAccount(i)}
        forgetAccount={(i) => void account.forgetAccount(i)}
        onProviderSignIn={account.onProviderSignIn}
        onEmailToken={account.onEmailToken}
        fetchApi={account.fetchApi}
        hostLabel={HOST_LABEL}
        signingIn={account.signingIn}
        serverUrl={account.serverUrl}
        setServerUrl={account.setServerUrl}
        projectName={account.projectName}
        projects={account.projects}
        currentProjectId={account.currentProjectId}
        bindProject={(id) => void account.bindProject(id)}
        openExternal={account.openExternal}
        listPairings={link.listPairings}
        activePairingIndex={link.activePairingIndex}
      />
    ),
  };
}
