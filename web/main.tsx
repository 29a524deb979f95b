import { createSignal, For, Show, type Accessor } from "solid-js";
import { render } from "solid-js/web";
import { version } from "../package.json";
import { currentLabel } from "./host/platform/bridge";
import { invoke } from "./host/platform/ipc";
import { activePairing, apiRequest, installServerFetch, restorePairings } from "./server/link";
import { diagLog, setDiagSink } from "./telemetry/diag-log";
import "./styles/app.css";

interface ProjectSummary {
  id: string;
  title?: string | null;
  name?: string | null;
}

const projectTitle = (p: ProjectSummary): string => p.title || p.name || p.id;

// Until the editor's root component exists, the window shows who it is and the
// projects of the active pairing.
function StartView(props: { projects: Accessor<ProjectSummary[]> }) {
  return (
    <main class="flex h-full flex-col items-center justify-center gap-2 text-zinc-300 select-none">
      <h1 class="text-2xl font-semibold tracking-tight">Splicewright</h1>
      <p class="text-sm text-zinc-500">Version {version}</p>
      <Show when={props.projects().length > 0}>
        <ul class="mt-4 flex flex-col items-center gap-1 text-sm" data-testid="project-list">
          <For each={props.projects()}>{(p) => <li>{projectTitle(p)}</li>}</For>
        </ul>
      </Show>
    </main>
  );
}

async function loadProjects(): Promise<ProjectSummary[]> {
  if (!activePairing()?.token) return [];
  // Failures already reach the log and the error reports through apiRequest.
  const list = await apiRequest<ProjectSummary[]>({ url: "/api/project", method: "GET", operation: "wrenly.projects.list" });
  return Array.isArray(list) ? list.filter((p) => p && typeof p.id === "string") : [];
}

async function start(): Promise<void> {
  // Inside the shell the page's log lines go to its diagnostic log.
  if (currentLabel() !== "") setDiagSink((line) => void invoke("diag_log", { line }).catch(() => undefined));
  diagLog("app", `start ${version}`);
  installServerFetch();
  await restorePairings();
  const [projects, setProjects] = createSignal<ProjectSummary[]>([]);
  const root = document.getElementById("root");
  if (root) render(() => <StartView projects={projects} />, root);
  // A slow server never holds up the view.
  setProjects(await loadProjects());
}

void start();
