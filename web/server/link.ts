// The page's one server link: the connection, the pairings and the routing
// behind apiFetch, over the page's localStorage and the shell's secret service.
import { httpFetch } from "../platform/http";
import { telemetryReport } from "../telemetry/entryPoints";
import { setApiFetch } from "./apiFetch";
import { createServerRouting } from "./routing";
import { shellSecretBox } from "./secretBox";
import { createServerLink } from "./serverLink";

const link = createServerLink({
  storage: () => globalThis.localStorage,
  secrets: shellSecretBox(),
  warn: (error, operation) => telemetryReport(error, operation, {}, "warning"),
});

export const getServerConnection = link.getServerConnection;
export const setServerConnection = link.setServerConnection;
export const restorePairings = link.restorePairings;
export const pairingsRestored = link.restored;
export const listPairings = link.listPairings;
export const activePairingIndex = link.activePairingIndex;
export const activePairing = link.activePairing;
export const upsertPairing = link.upsertPairing;
export const rememberLastProject = link.rememberLastProject;
export const rememberLastSequence = link.rememberLastSequence;
export const switchPairing = link.switchPairing;
export const forgetPairing = link.forgetPairing;
export const savePairings = link.savePairings;
export const applyActivePairing = link.applyActivePairing;

/** Routes every later apiFetch through the server link and the shell's HTTP service. */
export function installServerFetch(): void {
  setApiFetch(createServerRouting(link.getServerConnection, httpFetch));
}

export { apiFetch, setApiFetch } from "./apiFetch";
export { apiPath } from "./apiPath";
export { DEFAULT_SERVER_URL, serverHost, type ServerConnection } from "./connection";
export type { Pairing } from "./serverLink";
export { apiRequest, setRequestToast, type ApiRequestOptions } from "./apiRequest";
