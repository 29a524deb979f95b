// The server connection and the saved pairings. State changes are immediate;
// writes to storage are asynchronous (tokens are sealed by the shell first)
// and run one after another, so the last change is the one that rests.
import { DEFAULT_SERVER_URL, serverHost, stripTrailingSlashes, type ServerConnection } from "./connection";
import { isProtected, type SecretBox } from "./secretBox";

export interface Pairing {
  serverUrl: string;
  token: string;
  projectId: string | null;
  label: string;
  lastProjectId?: string | null;
  lastSequenceId?: string | null;
}

export interface KeyValueStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

export const ACCOUNTS_KEY = "lwkwrenly-accounts";
export const ACTIVE_KEY = "lwkwrenly-active";
export const SERVER_KEY = "lwkwrenly-server";
export const LEGACY_TOKEN_KEY = "lwkwrenly-token";

export type WarningReport = (error: unknown, operation: string) => void;

export interface ServerLinkDeps {
  storage: () => KeyValueStorage;
  secrets: SecretBox;
  /** Warnings of restoring and saving (telemetryReport with severity "warning"). */
  warn: WarningReport;
  defaultServerUrl?: string;
}

export interface ServerLink {
  getServerConnection(): ServerConnection;
  setServerConnection(next: { serverUrl: string; token: string | null }): void;
  restorePairings(): Promise<ServerConnection>;
  listPairings(): Pairing[];
  activePairingIndex(): number;
  activePairing(): Pairing | null;
  upsertPairing(pairing: Pairing): Promise<void>;
  rememberLastProject(index: number, projectId: string | null): Promise<void>;
  rememberLastSequence(index: number, sequenceId: string | null): Promise<void>;
  switchPairing(index: number): Pairing | null;
  forgetPairing(index: number): Pairing | null;
  savePairings(): Promise<void>;
  applyActivePairing(): void;
  /** Resolves when every write started so far has ended. */
  settled(): Promise<void>;
  /** Resolves once a restore that was started has settled the connection; at once when none was. */
  restored(): Promise<void>;
}

function samePairing(a: Pairing, b: Pairing): boolean {
  return a.serverUrl === b.serverUrl && (a.projectId ?? null) === (b.projectId ?? null);
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

export function createServerLink(deps: ServerLinkDeps): ServerLink {
  const defaultServer = stripTrailingSlashes(deps.defaultServerUrl ?? DEFAULT_SERVER_URL);
  let connection: ServerConnection = { serverUrl: defaultServer, token: null };
  let pairings: Pairing[] = [];
  let active = -1;
  // clear token -> its protected form, so a save seals each token only once
  const sealed = new Map<string, string>();
  let writes: Promise<void> = Promise.resolve();

  const getServerConnection = (): ServerConnection => ({ ...connection });

  function setServerConnection(next: { serverUrl: string; token: string | null }): void {
    const serverUrl = stripTrailingSlashes(next.serverUrl);
    const token = serverUrl === connection.serverUrl ? next.token : null;
    connection = { serverUrl, token };
    deps.storage().setItem(SERVER_KEY, serverUrl);
  }

  function applyActivePairing(): void {
    const pairing = pairings[active];
    connection = pairing ? { serverUrl: pairing.serverUrl, token: pairing.token } : { serverUrl: connection.serverUrl, token: null };
  }

  async function sealToken(token: string): Promise<string> {
    const known = sealed.get(token);
    if (known !== undefined) return known;
    const protectedText = await deps.secrets.protect(token);
    sealed.set(token, protectedText);
    return protectedText;
  }

  async function write(list: Pairing[], index: number, after?: () => void): Promise<void> {
    let records: Pairing[];
    try {
      records = await Promise.all(list.map(async (p) => ({ ...p, token: await sealToken(p.token) })));
    } catch (error) {
      // Without protection nothing is written: a token never rests in the clear,
      // and what storage already holds stays as it was.
      deps.warn(error, "wrenly.accounts.save");
      return;
    }
    const storage = deps.storage();
    storage.setItem(ACCOUNTS_KEY, JSON.stringify(records));
    storage.setItem(ACTIVE_KEY, String(index));
    after?.();
  }

  function enqueueSave(after?: () => void): Promise<void> {
    const list = pairings.map((p) => ({ ...p }));
    const index = active;
    writes = writes.then(() => write(list, index, after)).catch((error) => deps.warn(error, "wrenly.accounts.save"));
    return writes;
  }

  const savePairings = (): Promise<void> => enqueueSave();

  async function readStoredList(): Promise<{ list: Pairing[]; unreadable: number }> {
    let raw: unknown;
    try {
      raw = JSON.parse(deps.storage().getItem(ACCOUNTS_KEY) ?? "[]");
    } catch (error) {
      deps.warn(error, "wrenly.accounts.restore");
      return { list: [], unreadable: 0 };
    }
    if (!Array.isArray(raw)) return { list: [], unreadable: 0 };
    let unreadable = 0;
    const entries = raw.filter((e): e is Pairing => isRecord(e) && typeof e.serverUrl === "string" && typeof e.token === "string");
    const opened = await Promise.all(
      entries.map(async (entry): Promise<Pairing | null> => {
        // A clear token of an earlier version is read once; the save below seals it.
        if (!isProtected(entry.token)) return { ...entry };
        try {
          const token = await deps.secrets.unprotect(entry.token);
          sealed.set(token, entry.token);
          return { ...entry, token };
        } catch (error) {
          deps.warn(error, "wrenly.accounts.restore");
          unreadable += 1;
          return null;
        }
      }),
    );
    return { list: opened.filter((p): p is Pairing => p !== null), unreadable };
  }

  let restoring: Promise<void> = Promise.resolve();

  function restorePairings(): Promise<ServerConnection> {
    const done = restore();
    restoring = done.then(
      () => undefined,
      () => undefined,
    );
    return done;
  }

  async function restore(): Promise<ServerConnection> {
    const storage = deps.storage();
    const { list, unreadable } = await readStoredList();
    pairings = list;

    let migratedLegacyToken = false;
    if (pairings.length === 0) {
      const server = storage.getItem(SERVER_KEY) ?? "";
      const token = storage.getItem(LEGACY_TOKEN_KEY) ?? "";
      if (server !== "" && token !== "") {
        const serverUrl = stripTrailingSlashes(server);
        pairings = [{ serverUrl, token, projectId: null, label: `All projects · ${serverHost(serverUrl)}` }];
        migratedLegacyToken = true;
      }
    }

    const activeText = storage.getItem(ACTIVE_KEY) ?? "";
    const parsed = activeText === "" ? 0 : Math.trunc(Number(activeText));
    active = Number.isFinite(parsed) && parsed >= 0 && parsed < pairings.length ? parsed : pairings.length > 0 ? 0 : -1;

    // The legacy clear-text key goes only once its token rests protected. Records
    // that could not be unsealed now are left in storage rather than dropped.
    const saved = unreadable > 0 ? writes : enqueueSave(migratedLegacyToken ? () => storage.removeItem(LEGACY_TOKEN_KEY) : undefined);

    const server = storage.getItem(SERVER_KEY);
    connection = { serverUrl: server ? stripTrailingSlashes(server) : connection.serverUrl, token: null };
    applyActivePairing();
    await saved;
    return getServerConnection();
  }

  function upsertPairing(pairing: Pairing): Promise<void> {
    const given = { ...pairing, serverUrl: stripTrailingSlashes(pairing.serverUrl) };
    const found = pairings.findIndex((p) => samePairing(p, given));
    if (found >= 0) {
      pairings[found] = { ...pairings[found], ...given };
      active = found;
    } else {
      pairings.push(given);
      active = pairings.length - 1;
    }
    const saved = savePairings();
    applyActivePairing();
    return saved;
  }

  function rememberLastProject(index: number, projectId: string | null): Promise<void> {
    const pairing = pairings[index];
    if (!pairing || pairing.lastProjectId === projectId) return writes;
    pairings[index] = { ...pairing, lastProjectId: projectId, lastSequenceId: null };
    return savePairings();
  }

  function rememberLastSequence(index: number, sequenceId: string | null): Promise<void> {
    const pairing = pairings[index];
    if (!pairing || pairing.lastSequenceId === sequenceId) return writes;
    pairings[index] = { ...pairing, lastSequenceId: sequenceId };
    return savePairings();
  }

  function switchPairing(index: number): Pairing | null {
    if (!Number.isInteger(index) || !pairings[index]) return null;
    active = index;
    void savePairings();
    applyActivePairing();
    return { ...pairings[index] };
  }

  function activePairing(): Pairing | null {
    const pairing = pairings[active];
    return pairing ? { ...pairing } : null;
  }

  function forgetPairing(index: number): Pairing | null {
    if (!Number.isInteger(index) || !pairings[index]) return activePairing();
    pairings.splice(index, 1);
    if (index < active) active -= 1;
    else if (index === active) active = pairings.length === 0 ? -1 : Math.min(index, pairings.length - 1);
    void savePairings();
    applyActivePairing();
    return activePairing();
  }

  return {
    getServerConnection,
    setServerConnection,
    restorePairings,
    listPairings: () => pairings.map((p) => ({ ...p })),
    activePairingIndex: () => active,
    activePairing,
    upsertPairing,
    rememberLastProject,
    rememberLastSequence,
    switchPairing,
    forgetPairing,
    savePairings,
    applyActivePairing,
    settled: () => writes,
    restored: () => restoring,
  };
}
