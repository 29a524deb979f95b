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
export const restorePairings = link.restorePairings;
export const pairingsRestored = link.restored;
export const listPairings = link.listPairings;
export const activePairingIndex = link.activePairingIndex;
export const activePairing = link.activePairing;
// The account actions take this module whole as their link (host/PageAccount.tsx).
/** @public */
export const upsertPairing = link.upsertPairing;
/** @public */
export const rememberLastProject = link.rememberLastProject;
/** @public */
export const rememberLastSequence = link.rememberLastSequence;
/** @public */
export const switchPairing = link.switchPairing;
/** @public */
export const forgetPairing = link.forgetPairing;

/** Routes every later apiFetch through the server link and the shell's HTTP service. */
export function installServerFetch(): void {
  setApiFetch(createServerRouting(link.getServerConnection, httpFetch));
}

export { apiFetch, setApiFetch } from "./apiFetch";
export { apiPath } from "./apiPath";
export { DEFAULT_SERVER_URL, serverHost, type ServerConnection } from "./connection";
export type { Pairing } from "./serverLink";
export { apiRequest, setRequestToast, type ApiRequestOptions } from "./apiRequest";
