// What the account units share: the store and link they work on, their
// dependencies, the texts they show and how they read the service's answers.
import type { Accessor } from "solid-js";
import type { FetchFunction } from "./apiFetch";
import type { VerifierStore } from "./pkce";
import type { ServerLink } from "./serverLink";

export interface ProjectSummary {
  id: string;
  title?: string | null;
  name?: string | null;
}

/** What the account operations need of the editor store. */
export interface AccountStore {
  bindPersistence(options: { projectId: string; initialSequences?: { id: string }[] }): void;
  unbindPersistence?(): void;
  saveNow?(): Promise<void>;
  refreshSequences?(): Promise<void>;
  openSequence?(id: string): Promise<void>;
  sequences: Accessor<readonly { id: string }[]>;
  activeSequenceId: Accessor<string | null>;
}

export type AccountLink = Pick<
  ServerLink,
  | "getServerConnection"
  | "listPairings"
  | "activePairing"
  | "activePairingIndex"
  | "upsertPairing"
  | "rememberLastProject"
  | "rememberLastSequence"
  | "switchPairing"
  | "forgetPairing"
>;

export interface AccountDeps {
  store: AccountStore;
  link: AccountLink;
  /** apiFetch: service paths go to the connection, absolute addresses go as given, without a token. */
  fetch: FetchFunction;
  verifier: VerifierStore;
  openUrl: (url: string) => Promise<unknown>;
  report: (error: unknown, operation: string, metadata?: Record<string, unknown>, severity?: string) => void;
  log: (tag: string, message: string) => void;
  clearModelsCache: () => void;
  /** The page root's view returns to the editor when a project is bound. */
  showEditor?: () => void;
  /** An error toast in the window. */
  toast?: (message: string) => void;
}

export const projectLabel = (p: ProjectSummary): string => p.title || p.name || p.id;

export const NOT_A_PAIRING_CODE =
  "That doesn't look like a pairing code — click the QR in the dashboard to copy it, then paste it unchanged.";
export const UNRECOGNIZED_CODE =
  "Unrecognized code — expected the QR's pairing code (click the QR to copy it), a qr_… code, or an hx_… hand-off code.";
export const SIGN_IN_FAILED = "Sign-in failed";
export const PROJECT_OPEN_FAILED = "Could not open the project";
export const pairingFailed = (status: number) =>
  `Pairing failed (${status}) — codes expire after 5 minutes; generate a fresh QR and try again.`;

export const errorText = (error: unknown, fallback: string) => (error instanceof Error && error.message !== "" ? error.message : fallback);

export function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

export async function readJson(res: Response): Promise<Record<string, unknown>> {
  const parsed: unknown = await res.json();
  return isRecord(parsed) ? parsed : {};
}

export const dataOf = (json: Record<string, unknown>) => (isRecord(json.data) ? json.data : {});
export const okStatus = (status: number) => status >= 200 && status < 300;
