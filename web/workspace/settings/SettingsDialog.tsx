// The workspace's settings: personality, accent, keyboard, timeline drawing,
// toolbar, layouts and the assistant's model, plus the tabs the page root
// adds (`extraTabs`: Account, Diagnostics, Feedback).
import { For, Show, createEffect, createSignal, on, type Accessor, type JSX } from "solid-js";
import type { KeyOverrides } from "../../commands/overrides";
import { PREFERENCES_PATH } from "../../commands/keymapPrefs";
import { apiFetch } from "../../server/apiFetch";
import { loadModels, type AssistantModel } from "../../server/models";
import type { TimelinePrefs } from "../../store";
import { reportError } from "../../telemetry/reportError";
import { accentCssVariables } from "../../model/accents";
import type { LayoutsProps } from "./LayoutsSection";
import { NO_SELECT } from "../layout/PanelUi";
import { AssistantTab, EditorTab, TimelineTab, ToolbarTab, WorkspaceTab } from "./SettingsTabs";
import { showToast } from "../../telemetry/toasts";
import type { ToolbarPrefs } from "./toolbarPrefs";

export interface SettingsTab {
  id: string;
  label: string;
  render: (api: { close: () => void }) => JSX.Element;
}

export interface SettingsDialogProps {
  open: Accessor<boolean>;
  onClose: () => void;
  activePreset: Accessor<string>;
  onSelectPreset: (id: string) => void;
  accent: Accessor<string>;
  onSelectAccent: (hex: string) => void;
  timelinePrefs: Accessor<TimelinePrefs>;
  onSetTimelinePrefs: (prefs: TimelinePrefs) => void;
  toolbarPrefs: Accessor<ToolbarPrefs>;
  setToolbarPrefs: (prefs: ToolbarPrefs) => void;
  layouts: LayoutsProps;
  onSaveLayout: () => void;
  onLoadLayout: () => void;
  onResetLayout: () => void;
  keybindings: { keymap: Accessor<string>; overrides: Accessor<KeyOverrides>; setOverrides: (o: KeyOverrides) => void };
  /** Tabs other modules own, after the dialog's own. */
  extraTabs?: SettingsTab[];
}

const OWN_TABS = ["Editor", "Timeline", "Toolbar", "Workspace", "Assistant"] as const;

export function SettingsDialog(props: SettingsDialogProps) {
  // Kept while the workspace lives: reopening shows the last tab and the loaded models.
  const [tab, setTab] = createSignal<string>("Editor");
  const [models, setModels] = createSignal<AssistantModel[]>([]);
  const [selectedModel, setSelectedModel] = createSignal("");

  const fetchModels = async () => {
    try {
      const list = await loadModels();
      setModels(list.filter((m) => m.category === "text"));
      const res = await apiFetch(PREFERENCES_PATH);
      if (!res.ok) return;
      const body = (await res.json()) as { data?: { textModel?: unknown } } | null;
      const textModel = body?.data?.textModel;
      setSelectedModel(typeof textModel === "string" ? textModel : "");
    } catch {
      // Without models the tab shows the sign-in hint.
    }
  };
  createEffect(
    on(props.open, (open) => {
      if (open && models().length === 0) void fetchModels();
    }),
  );

  const saveModel = async (id: string) => {
    setSelectedModel(id);
    try {
      const res = await apiFetch(PREFERENCES_PATH, {
        method: "PUT",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify({ textModel: id }),
      });
      if (!res.ok) throw new Error(`model-preferences ${res.status}`);
      showToast("Assistant model saved", "success");
    } catch (error) {
      reportError(error, { operation: "SettingsDialog.saveModel" });
      showToast("Could not save the model preference", "error");
    }
  };

  const tabs = () => [...OWN_TABS.map((t) => ({ id: t, label: t })), ...(props.extraTabs ?? []).map((t) => ({ id: t.id, label: t.label }))];
  const extra = () => props.extraTabs?.find((t) => t.id === tab());

  return (
    <Show when={props.open()}>
      <div
        class={`fixed inset-0 z-[950] flex items-center justify-center bg-black/60 ${NO_SELECT}`}
        data-settings-backdrop
        style={accentCssVariables(props.accent())}
        onMouseDown={(e) => {
          if (e.target === e.currentTarget) props.onClose();
        }}
        onKeyDown={(e) => {
          // Keys pressed in the dialog never reach the editor's shortcuts.
          e.stopPropagation();
          if (e.key === "Escape") {
            e.preventDefault();
            props.onClose();
          }
        }}
      >
        <div
          role="dialog"
          aria-label="Settings"
          class="flex h-[440px] w-[620px] max-w-[92vw] flex-col overflow-hidden rounded-lg border border-white/10 bg-[#1b1b21] text-[12px] text-zinc-300 shadow-2xl"
        >
          <div class="flex items-center border-b border-white/5 px-3 py-2">
            <h2 class="text-[13px] font-semibold text-zinc-100">⚙ Settings</h2>
            <button
              type="button"
              class="ml-auto rounded px-1.5 text-zinc-400 hover:bg-white/10 hover:text-zinc-100"
              title="Close (Esc)"
              onClick={() => props.onClose()}
            >
              ✕
            </button>
          </div>
          <div class="flex min-h-0 flex-1">
            <nav class="flex w-[144px] shrink-0 flex-col gap-0.5 border-r border-white/5 p-2">
              <For each={tabs()}>
                {(t) => (
                  <button
                    type="button"
                    aria-current={tab() === t.id ? "page" : undefined}
                    class="rounded px-2 py-1 text-left text-[12px]"
                    classList={{
                      "bg-accent-strong text-accent-strong-contrast": tab() === t.id,
                      "text-zinc-300 hover:bg-white/5": tab() !== t.id,
                    }}
                    onClick={() => setTab(t.id)}
                  >
                    {t.label}
                  </button>
                )}
              </For>
            </nav>
            <div class="min-w-0 flex-1 overflow-y-auto p-3" data-settings-tab={tab()}>
              <Show when={tab() === "Editor"}>
                <EditorTab
                  activePreset={props.activePreset}
                  onSelectPreset={props.onSelectPreset}
                  accent={props.accent}
                  onSelectAccent={props.onSelectAccent}
                  keybindings={props.keybindings}
                />
              </Show>
              <Show when={tab() === "Timeline"}>
                <TimelineTab prefs={props.timelinePrefs} onSet={props.onSetTimelinePrefs} />
              </Show>
              <Show when={tab() === "Toolbar"}>
                <ToolbarTab prefs={props.toolbarPrefs} set={props.setToolbarPrefs} />
              </Show>
              <Show when={tab() === "Workspace"}>
                <WorkspaceTab
                  layouts={props.layouts}
                  onSaveLayout={props.onSaveLayout}
                  onLoadLayout={props.onLoadLayout}
                  onResetLayout={props.onResetLayout}
                />
              </Show>
              <Show when={tab() === "Assistant"}>
                <AssistantTab models={models} selected={selectedModel} onChoose={(id) => void saveModel(id)} />
              </Show>
              <Show when={extra()}>{(t) => t().render({ close: () => props.onClose() })}</Show>
            </div>
          </div>
        </div>
      </div>
    </Show>
  );
}
