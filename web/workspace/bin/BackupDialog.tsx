// Copies local footage to the bound project's storage, into a folder the user
// picks (or unfiled), optionally remembered for later imports.
import { createSignal, For, onMount, Show, type JSX } from "solid-js";
import { apiFetch } from "../../server/apiFetch";
import { apiRequest } from "../../server/apiRequest";
import { accentCssVariables } from "../../model/accents";
import { clipCountText, folderIcon, folderLine, readFolders, type MediaFolder } from "./backupDialogModel";
import { FIELD, BUTTON } from "../layout/PanelUi";

export interface BackupDialogProps {
  projectId: string;
  clipCount: number;
  current: string | null;
  accent: string;
  onCancel: () => void;
  onChoose: (folderId: string | null, remember: boolean) => void;
}

export function BackupDialog(props: BackupDialogProps) {
  const [folders, setFolders] = createSignal<MediaFolder[]>([]);
  const [loaded, setLoaded] = createSignal(false);
  const [selected, setSelected] = createSignal<string | null>(props.current);
  const [remember, setRemember] = createSignal(true);
  const [name, setName] = createSignal("");
  const [creating, setCreating] = createSignal(false);

  const load = async () => {
    try {
      const res = await apiFetch(`/api/media-folder?projectId=${encodeURIComponent(props.projectId)}`);
      setFolders(res.ok ? readFolders(await res.json()) : []);
    } catch {
      setFolders([]);
    } finally {
      setLoaded(true);
    }
  };
  onMount(() => void load());

  const create = async () => {
    const trimmed = name().trim();
    if (!trimmed || creating()) return;
    setCreating(true);
    try {
      const made = await apiRequest<{ id?: string } | undefined>({
        url: "/api/media-folder",
        method: "POST",
        body: { projectId: props.projectId, name: trimmed },
        operation: "media-folder:create",
        errorMessage: "Could not create that folder",
      });
      // null is a failure apiRequest has already shown; the typed name stays.
      if (made !== null) {
        setName("");
        await load();
        if (typeof made?.id === "string") setSelected(made.id);
      }
    } finally {
      setCreating(false);
    }
  };

  const choice = (id: string | null, icon: string, title: string, line: string) => (
    <button
      type="button"
      class="flex w-full items-start gap-2 rounded border px-2 py-1.5 text-left"
      classList={{
        "border-[rgb(var(--sw-accent-rgb))] bg-[rgb(var(--sw-accent-rgb)/0.12)]": selected() === id,
        "border-white/10 hover:bg-white/5": selected() !== id,
      }}
      aria-pressed={selected() === id}
      onClick={() => setSelected(id)}
    >
      <span>{icon}</span>
      <span class="flex flex-col">
        <span class="text-[12px] text-zinc-100">{title}</span>
        <span class="text-[11px] text-zinc-500">{line}</span>
      </span>
    </button>
  );

  const onKeyDown = (e: KeyboardEvent) => {
    e.stopPropagation();
    if (e.key === "Escape") props.onCancel();
  };

  // Stacked above the settings dialog (z 950) and below the toasts.
  return (
    <div
      class="fixed inset-0 z-[960] flex items-center justify-center bg-black/60"
      style={accentCssVariables(props.accent) as unknown as JSX.CSSProperties}
      onPointerDown={(e) => e.target === e.currentTarget && props.onCancel()}
      onKeyDown={onKeyDown}
      data-testid="backup-dialog"
    >
      <div
        role="dialog"
        aria-label="Back up to project"
        class="w-[420px] max-w-[92vw] rounded-lg border border-white/10 bg-[#17171c] p-4 text-[12px] text-zinc-300 shadow-2xl"
      >
        <h2 class="mb-2 text-[13px] font-semibold text-zinc-100">Back up to project</h2>
        <p class="mb-3 text-zinc-400">
          {clipCountText(props.clipCount)} will be copied to the project's storage, so this sequence can be cut on the website or another
          machine. The originals stay where they are.
        </p>
        <div class="mb-1 text-[11px] text-zinc-500">Who should see this footage?</div>
        <div class="mb-2 flex max-h-64 flex-col gap-1 overflow-y-auto">
          {choice(null, "🌐", "Unfiled", "Visible to everyone on the production")}
          <For each={folders()}>{(f) => choice(f.id, folderIcon(f), f.name, folderLine(f))}</For>
          <Show when={loaded() && folders().length === 0}>
            <p class="px-1 py-1 text-[11px] text-zinc-500">No folders on this project yet.</p>
          </Show>
        </div>
        <div class="mb-3 flex gap-1">
          <input
            class={`${FIELD} flex-1`}
            placeholder="New folder — e.g. “Editorial rushes”"
            value={name()}
            onInput={(e) => setName(e.currentTarget.value)}
            onKeyDown={(e) => e.key === "Enter" && void create()}
          />
          <button type="button" class={BUTTON} disabled={creating() || name().trim() === ""} onClick={() => void create()}>
            Create
          </button>
        </div>
        <div class="flex items-center gap-2">
          <label class="flex items-center gap-1.5 text-[11px] text-zinc-400">
            <input type="checkbox" checked={remember()} onChange={(e) => setRemember(e.currentTarget.checked)} />
            Back new imports up here automatically
          </label>
          <button type="button" class={`${BUTTON} ml-auto`} onClick={() => props.onCancel()}>
            Cancel
          </button>
          <button
            type="button"
            class="rounded bg-gradient-to-b from-[rgb(var(--sw-accent-strong-rgb))] to-[rgb(var(--sw-accent-rgb))] px-3 py-1 text-[12px] font-medium text-[var(--sw-accent-any-contrast)]"
            onClick={() => props.onChoose(selected(), remember())}
          >
            Back up
          </button>
        </div>
      </div>
    </div>
  );
}
