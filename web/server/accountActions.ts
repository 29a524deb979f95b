// The page root's account state and operations: sign-in (accountSignIn.ts),
// the project list and binding (accountProjects.ts), and here the pairings
// they end in: adopting a token, switching to or forgetting a pairing, and
// the start once the pairings are restored.
//
// A token is stored for the server its request went to; the page's
// connection moves only when a pairing becomes active.
import { createEffect, createSignal, on } from "solid-js";
import { serverHost, stripTrailingSlashes } from "./connection";
import type { AccountDeps } from "./accountCommon";
import { createAccountProjects } from "./accountProjects";
import { createAccountSignIn } from "./accountSignIn";

export {
  NOT_A_PAIRING_CODE,
  PROJECT_OPEN_FAILED,
  SIGN_IN_FAILED,
  UNRECOGNIZED_CODE,
  projectLabel,
  type AccountDeps,
  type AccountLink,
  type AccountStore,
  type ProjectSummary,
} from "./accountCommon";

export function createAccountActions(deps: AccountDeps) {
  const { store, link } = deps;
  const startConnection = link.getServerConnection();

  const [signedIn, setSignedIn] = createSignal(startConnection.token !== null);
  const [serverUrl, setServerUrl] = createSignal(startConnection.serverUrl);
  // The account panel's one message line, for sign-in and project failures alike.
  const [authError, setAuthError] = createSignal("");
  // Raised when the stored pairings change, so their list is read again.
  const [version, setVersion] = createSignal(0);
  const bump = () => setVersion((v) => v + 1);

  const projects = createAccountProjects(deps, (message) => void setAuthError(message));

  async function adoptAccountToken(token: string, server: string): Promise<void> {
    const url = stripTrailingSlashes(server);
    await projects.leaveBinding({ serverUrl: url, projectId: null });
    await link.upsertPairing({ serverUrl: url, token, projectId: null, label: `All projects · ${serverHost(url)}` });
    bump();
    setSignedIn(true);
    await projects.loadProjects();
  }

  const signIn = createAccountSignIn(deps, {
    serverUrl,
    setServerUrl: (url) => void setServerUrl(url),
    setAuthError: (message) => void setAuthError(message),
    projects,
    adoptAccountToken,
    pairingStored: () => {
      bump();
      setSignedIn(true);
    },
  });

  async function switchAccount(index: number): Promise<void> {
    const next = link.listPairings()[index];
    if (!next) {
      // The tab re-reads the list, which may have changed under it.
      bump();
      return;
    }
    await projects.leaveBinding(next);
    const pairing = link.switchPairing(index);
    bump();
    if (!pairing) return;
    setServerUrl(pairing.serverUrl);
    setSignedIn(true);
    projects.clear();
    await projects.loadProjects();
    const project = pairing.projectId ?? pairing.lastProjectId;
    if (project) await projects.bindProject(project);
  }

  async function forgetAccount(index: number): Promise<void> {
    const wasActive = index === link.activePairingIndex();
    if (wasActive) await projects.leaveBinding(null);
    const now = link.forgetPairing(index);
    bump();
    if (!wasActive) return;
    if (now) void switchAccount(link.activePairingIndex());
    else {
      setSignedIn(false);
      projects.clear();
    }
  }

  // The pairing remembers the sequence last open in its project.
  createEffect(
    on(store.activeSequenceId, (id) => {
      if (id) void link.rememberLastSequence(link.activePairingIndex(), id);
    }),
  );

  /** Once the pairings are restored: the list of a signed-in connection, and its project bound. */
  function start(): void {
    const connection = link.getServerConnection();
    setSignedIn(connection.token !== null);
    setServerUrl(connection.serverUrl);
    if (connection.token !== null) void projects.loadProjects();
    const active = link.activePairing();
    const project = active?.projectId ?? active?.lastProjectId;
    if (project) void projects.bindProject(project);
  }

  // What the workspace's project switcher works with, while signed in.
  const switcher = {
    projects: projects.projects,
    current: projects.currentProjectId,
    select: (id: string) => void projects.bindProject(id),
    locked: () => {
      version();
      return !!link.activePairing()?.projectId;
    },
  };
  const hostProject = () => (signedIn() ? switcher : undefined);

  return {
    // state
    signedIn,
    serverUrl,
    setServerUrl,
    codeInput: signIn.codeInput,
    setCodeInput: signIn.setCodeInput,
    authError,
    signingIn: signIn.signingIn,
    projects: projects.projects,
    currentProjectId: projects.currentProjectId,
    version,
    // operations
    fetchApi: signIn.fetchApi,
    onProviderSignIn: signIn.onProviderSignIn,
    onEmailToken: signIn.onEmailToken,
    exchangeHandoffCode: signIn.exchangeHandoffCode,
    onDeepLink: signIn.onDeepLink,
    adoptAccountToken,
    redeemPairingCode: signIn.redeemPairingCode,
    useCode: signIn.useCode,
    loadProjects: projects.loadProjects,
    bindProject: projects.bindProject,
    switchAccount,
    forgetAccount,
    projectName: projects.projectName,
    openExternal: (url: string) => void deps.openUrl(url).catch((error) => deps.report(error, "wrenly.account.open_link", {}, "warning")),
    hostProject,
    start,
  };
}

export type AccountActions = ReturnType<typeof createAccountActions>;
