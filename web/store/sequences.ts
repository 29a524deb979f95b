// The bound project's sequences: list, open, create, rename and import them.
// Nothing here replaces the open document while its edits are unsaved.
import { createSignal, type Accessor } from "solid-js";
import { deserializeSequence, editOk, type MediaInfo, type MediaPool, type SequenceDoc } from "../model";
import type { EditSession } from "../ops";
import { apiFetch } from "../server/apiFetch";
import { apiRequest } from "../server/apiRequest";
import { showToast } from "../telemetry/toasts";
import { PLACEHOLDER_MEDIA_INFO } from "./footage";
import type { Persistence } from "./persistence";
import { knownLocalMedia } from "./localMedia";
import type { AssetRecord, DerivedStore, MediaResolver, NativeAdapter, TargetTracks } from "./ports";
import { firstTargets } from "./panelState";
import { placeXmemlMedia, readXmemlText, XMEML_DIALOG } from "./xmemlMedia";
import type { ProjectBinding, SequenceSummary } from "./records";

export const UNSAVED_SWITCH_MESSAGE = "The open sequence could not be saved — its changes are kept here. Try again once it saves.";

export interface StoredSequenceMedia {
  mediaId: string;
  refId?: string;
  kind?: string;
  url?: string;
  label?: string;
  media?: MediaInfo;
  ptsTable?: number[] | null;
  unprobed?: boolean;
}

export interface StoredSequence {
  id: string;
  doc: unknown;
  docRevision: number;
  media?: StoredSequenceMedia[];
}

/** The bound project's list of sequences. */
export interface SequenceList {
  sequences: Accessor<SequenceSummary[]>;
  setSequences(list: SequenceSummary[]): void;
  /** The list as the service has it; it stays as it was when that fails. */
  refreshSequences(): Promise<void>;
  /** The open sequence's length as the editor has it now, not as last listed. */
  showActiveLength(activeId: string | null, durationFrames: number): void;
}

export interface SequenceHost {
  session: EditSession;
  native: NativeAdapter | null;
  pool: MediaPool;
  resolver: MediaResolver;
  derived: DerivedStore;
  persistence: Persistence;
  remoteUrls: Map<string, string>;
  list: SequenceList;
  syncBin(): void;
  setTargetTracks(targets: TargetTracks): void;
  /** Playhead and program monitor to a frame. */
  scrubTo(frame: number): void;
  documentChanged(changed?: readonly string[]): void;
  /** Pool, derived media and sound of an asset that came online. */
  addToEditor(record: AssetRecord): void;
  parseXmeml?: typeof import("../interchange/xmeml/import").parseXmeml;
}

export interface SequenceMembers {
  openSequence(id: string): Promise<void>;
  createSequence(fields?: Record<string, unknown>): Promise<void>;
  renameSequence(id: string, name: string): Promise<void>;
  /** `xmlPath`, the XML's own path when known, is where its media are also looked for. */
  importXmeml(text: string, options?: { xmlPath?: string | null }): Promise<void>;
  /** The shell's open dialog for the XML, whose folder is also searched for its media; false without one. */
  pickAndImportXmeml(): Promise<boolean>;
}

const offlineWarning = (n: number) => `${n} media reference(s) were imported offline — relink them to their files`;

const NO_FINGERPRINT = { v: 1, bytes: 0, headHash: "", tailHash: "" } as const;

/**
 * The record an entry of a stored sequence is registered with: takes by their
 * id; local media, and project media backed up from this machine's files, as
 * this machine last knew them (path and fingerprint; a backup copy stays the
 * fallback), so they are read from this disk first; other local media as a
 * file of that name that has to be found again.
 */
export function storedMediaRecord(m: StoredSequenceMedia): AssetRecord {
  const ref = m.refId ? m.refId : m.mediaId;
  const rotation = m.media?.rotation;
  const asset = {
    media: m.media ?? PLACEHOLDER_MEDIA_INFO,
    ptsTable: m.ptsTable ?? null,
    rotation: typeof rotation === "number" && Number.isFinite(rotation) ? rotation : 0,
  };
  const base = { assetId: m.mediaId, fingerprint: { ...NO_FINGERPRINT }, asset, label: m.label ?? "" };
  if (m.kind === "take") return { ...base, origin: { kind: "take", takeId: ref } };
  // This machine's record holds no media of its own here: the sequence's entry carries it.
  const known = knownLocalMedia(m.mediaId);
  if (m.kind === "projectMedia") {
    if (!known) return { ...base, origin: { kind: "project-media", mediaId: ref } };
    return { ...base, ...known, assetId: m.mediaId, asset, projectMediaId: ref };
  }
  if (!known) return { ...base, origin: { kind: "local-file", name: m.label ?? "" } };
  return { ...base, ...known, assetId: m.mediaId, asset };
}

/** The list with the open sequence's length as the editor has it now; the same list when nothing differs. */
export function withActiveLength(list: SequenceSummary[], activeId: string | null, durationFrames: number): SequenceSummary[] {
  const i = activeId === null ? -1 : list.findIndex((s) => s.id === activeId);
  if (i < 0 || list[i].durationFrames === durationFrames) return list;
  const next = list.slice();
  next[i] = { ...list[i], durationFrames };
  return next;
}

const isServiceKind = (kind: string | undefined) => kind === "take" || kind === "projectMedia";
const isLocalOrigin = (r: AssetRecord) =>
  r.origin.kind === "native-path" || r.origin.kind === "local-file" || r.origin.kind === "local-handle";

export function createSequenceList(binding: () => ProjectBinding | null): SequenceList {
  const [sequences, setSequences] = createSignal<SequenceSummary[]>([]);
  return {
    sequences,
    setSequences: (list) => void setSequences(list),
    async refreshSequences() {
      const bound = binding();
      if (!bound) return;
      try {
        const res = await apiFetch(`/api/sequence?projectId=${encodeURIComponent(bound.projectId)}`);
        if (!res.ok) return;
        const body = (await res.json()) as { data?: SequenceSummary[] } | null;
        setSequences(Array.isArray(body?.data) ? body.data.slice() : []);
      } catch {
        /* the list stays as it was */
      }
    },
    showActiveLength: (activeId, durationFrames) => void setSequences((list) => withActiveLength(list, activeId, durationFrames)),
  };
}

export function createSequenceMembers(host: SequenceHost): SequenceMembers {
  const { session, persistence } = host;
  const bound = () => persistence.binding();
  const { refreshSequences } = host.list;
  const editable = () => !session.readOnly;

  // Saves first; false (with a toast) when the open sequence still has edits
  // the service does not hold, so the caller must not replace it.
  async function savedOrKept(): Promise<boolean> {
    await persistence.saveNow();
    if (persistence.activeSequenceId() !== null && session.isDirty()) {
      showToast(UNSAVED_SWITCH_MESSAGE, "error");
      return false;
    }
    return true;
  }

  function loadDocument(doc: SequenceDoc, id: string, revision: number): void {
    session.loadDoc(doc);
    persistence.setActiveSequence(id, revision);
    host.setTargetTracks(firstTargets(session.doc));
    host.documentChanged();
  }

  async function openSequence(id: string): Promise<void> {
    if (!bound()) return;
    if (!(await savedOrKept())) return;
    const res = await apiFetch(`/api/sequence?id=${encodeURIComponent(id)}`);
    if (!res.ok) {
      showToast("Could not open the sequence", "error");
      return;
    }
    const body = (await res.json()) as { data?: StoredSequence } | null;
    const stored = body?.data;
    if (!stored) return;
    const local: string[] = [];
    for (const m of stored.media ?? []) {
      if (!m || typeof m.mediaId !== "string") continue;
      if (m.url) {
        host.remoteUrls.set(m.refId ? m.refId : m.mediaId, m.url);
        host.remoteUrls.set(m.mediaId, m.url);
      }
      const held = host.resolver.get(m.mediaId);
      if (!held) {
        const record = host.resolver.registerRemote(storedMediaRecord(m)).record;
        if (!isServiceKind(m.kind) || isLocalOrigin(record)) local.push(m.mediaId);
      } else if (held.availability === "offline" && isLocalOrigin(held.record) && held.record.projectMediaId) {
        // Its backup copy's address has just arrived: a file missing here can be read from there.
        local.push(m.mediaId);
      }
      if (m.media && !m.unprobed) {
        host.pool.add({ id: m.mediaId, info: m.media, ptsTable: m.ptsTable ?? null });
        host.derived.request(m.mediaId, m.media);
      }
    }
    host.syncBin();
    const doc = deserializeSequence(stored.doc);
    // Edits made while the request was out would be lost by the load.
    if (persistence.activeSequenceId() !== null && session.isDirty()) {
      showToast(UNSAVED_SWITCH_MESSAGE, "error");
      return;
    }
    loadDocument(doc, stored.id, stored.docRevision);
    host.scrubTo(0);
    void resolveLocal(local);
  }

  // Local files are looked for at once, so the bin tells which are here and
  // which are offline without waiting for a monitor to ask.
  async function resolveLocal(ids: string[]): Promise<void> {
    if (ids.length === 0) return;
    await Promise.allSettled(ids.map((id) => host.resolver.resolve(id, { interactive: false })));
    host.syncBin();
  }

  async function createSequence(fields: Record<string, unknown> = {}): Promise<void> {
    const binding = bound();
    if (!binding || !editable()) return;
    if (!(await savedOrKept())) return;
    const data = await apiRequest<{ id: string }>({
      url: "/api/sequence",
      method: "POST",
      body: { projectId: binding.projectId, ...fields },
      operation: "sequence:create",
      errorMessage: "Could not create the sequence",
    });
    if (!data) return;
    await refreshSequences();
    await openSequence(data.id);
  }

  async function renameSequence(id: string, name: string): Promise<void> {
    if (!bound() || !editable()) return;
    const trimmed = name.trim();
    if (trimmed === "") return;
    const active = persistence.activeSequenceId() === id;
    const entry = host.list.sequences().find((s) => s.id === id);
    let baseRevision: number;
    if (active) baseRevision = persistence.baseRevision();
    else if (entry) baseRevision = entry.docRevision;
    else return;
    const data = await apiRequest<{ docRevision?: number }>({
      url: "/api/sequence",
      method: "PUT",
      body: { id, baseRevision, name: trimmed },
      operation: "sequence:rename",
      errorMessage: "Could not rename the sequence",
    });
    if (!data) return;
    if (persistence.activeSequenceId() === id && typeof data.docRevision === "number") {
      persistence.setBaseRevision(data.docRevision);
    }
    await refreshSequences();
  }

  async function importXmeml(text: string, options: { xmlPath?: string | null } = {}): Promise<void> {
    const binding = bound();
    if (!binding || !editable()) return;
    const parse = host.parseXmeml ?? (await import("../interchange/xmeml/import")).parseXmeml;
    const parsed = parse(text);
    if ("error" in parsed) {
      showToast(`Premiere XML import failed: ${parsed.error.message}`, "error");
      return;
    }
    if (!(await savedOrKept())) return;
    const placed = await placeXmemlMedia(parsed, options.xmlPath ?? null, host);
    host.syncBin();
    for (const w of parsed.warnings) {
      if (w.code !== "MEDIA_OFFLINE") showToast(w.message, "info");
      else if (placed.offline > 0) showToast(offlineWarning(placed.offline), "info");
    }
    const data = await apiRequest<{ id: string; docRevision: number }>({
      url: "/api/sequence",
      method: "POST",
      body: { projectId: binding.projectId, name: parsed.name },
      operation: "sequence:import-xmeml",
      errorMessage: "Could not create the imported sequence",
    });
    if (!data) {
      // No sequence holds them: the bin does not keep what this import brought.
      for (const id of placed.added) if (host.resolver.remove(id)) host.pool.remove(id);
      host.syncBin();
      return;
    }
    loadDocument(parsed.doc, data.id, data.docRevision);
    // One step that changes nothing but marks every clip, so the save sends the import.
    const ids = session.doc.clips.map((c) => c.id);
    const result = session.applyEdit(() => editOk(ids));
    if (result.ok) host.documentChanged(result.changed);
    await persistence.saveNow();
    await refreshSequences();
  }

  async function pickAndImportXmeml(): Promise<boolean> {
    const native = host.native;
    if (!native?.pickFile) return false;
    let picked: { path: string; text: string } | null = null;
    try {
      const path = await native.pickFile(XMEML_DIALOG);
      if (path) picked = { path, text: await readXmemlText(native, path) };
    } catch (error) {
      showToast(`Premiere XML import failed: ${error instanceof Error ? error.message : String(error)}`, "error");
      return true;
    }
    if (picked) await importXmeml(picked.text, { xmlPath: picked.path });
    return true;
  }

  return { openSequence, createSequence, renameSequence, importXmeml, pickAndImportXmeml };
}
