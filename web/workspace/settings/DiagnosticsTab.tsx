// The settings tab "Diagnostics": the end of the diagnostics log, copied or
// shown in its folder, the webview inspector, and the capability report.
import { Show, createSignal } from "solid-js";
import { openDevtools, readDiagLog } from "../../telemetry/hostFunctions";
import { revealItemInDir } from "../../platform/opener";
import { showToast } from "../../telemetry/toasts";
import { telemetryReport } from "../../telemetry/entryPoints";

export interface DiagnosticsDeps {
  readLog: () => Promise<{ path: string; tail: string }>;
  reveal: (path: string) => Promise<unknown>;
  openDevtools: () => void;
  copy: (text: string) => Promise<void>;
}

const defaultDeps: DiagnosticsDeps = {
  readLog: () => readDiagLog(),
  reveal: (path) => revealItemInDir(path),
  openDevtools,
  copy: (text) => navigator.clipboard.writeText(text),
};

const button = "rounded border border-white/10 bg-white/5 px-2 py-1 text-[12px] text-gray-200 hover:bg-white/10";
const heading = "text-[11px] font-semibold uppercase tracking-wide text-gray-400";

export function DiagnosticsTab(props: { onOpenProbe: () => void; deps?: Partial<DiagnosticsDeps> }) {
  const deps = { ...defaultDeps, ...props.deps };
  const [path, setPath] = createSignal("");
  const [text, setText] = createSignal("");

  async function viewLog(): Promise<void> {
    try {
      const log = await deps.readLog();
      setPath(log.path);
      setText(log.tail === "" ? "(log is empty)" : log.tail);
    } catch (error) {
      setText(`could not read the log: ${error instanceof Error ? error.message : String(error)}`);
      telemetryReport(error, "wrenly.diagnostics.read", {}, "warning");
    }
  }

  async function copy(): Promise<void> {
    // A failed write reaches the window's handler for unhandled rejections.
    await deps.copy(text());
    showToast("Log copied", "success");
  }

  function reveal(): void {
    const file = path();
    deps.reveal(file).catch(() => showToast(file, "info", { duration: 12_000 }));
  }

  return (
    <div class="flex flex-col gap-5 text-[12px] text-gray-300" data-testid="diagnostics-tab">
      <section class="flex flex-col gap-2">
        <h3 class={heading}>Error log</h3>
        <p>
          Every error (with its stack trace) is appended to a log file on this machine — when something fails, the details are here, not
          just in a toast.
        </p>
        <div class="flex flex-wrap gap-2">
          <button type="button" class={button} onClick={() => void viewLog()}>
            View log
          </button>
          <Show when={path()}>
            <button type="button" class={button} onClick={() => void copy()}>
              Copy
            </button>
            <button type="button" class={button} title={path()} onClick={reveal}>
              Show in folder
            </button>
          </Show>
          <button
            type="button"
            class={button}
            title="Open the webview inspector — console, network, everything"
            onClick={() => deps.openDevtools()}
          >
            Open DevTools
          </button>
        </div>
        <Show when={text()}>
          <pre
            class="max-h-48 overflow-auto whitespace-pre-wrap break-words rounded border border-white/10 bg-black/40 p-2 font-mono text-[11px] text-gray-300"
            data-testid="log-tail"
          >
            {text()}
          </pre>
          <Show when={path()}>
            <p class="truncate font-mono text-[11px] text-gray-500" title={path()}>
              {path()}
            </p>
          </Show>
        </Show>
      </section>
      <section class="flex flex-col gap-2">
        <h3 class={heading}>Webview capabilities</h3>
        <p>
          What this machine's webview can actually decode and encode — the first thing to check when playback or export behaves differently
          here than in a browser tab. Opens full-window; Back returns to the editor.
        </p>
        <div>
          <button type="button" class={button} onClick={() => props.onOpenProbe()}>
            Run capability report
          </button>
        </div>
      </section>
    </div>
  );
}
