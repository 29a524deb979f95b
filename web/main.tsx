import { render } from "solid-js/web";
import { version } from "../package.json";
import "./styles/app.css";

// Until the editor's root component exists, the window shows who it is.
function StartView() {
  return (
    <main class="flex h-full flex-col items-center justify-center gap-2 text-zinc-300 select-none">
      <h1 class="text-2xl font-semibold tracking-tight">Splicewright</h1>
      <p class="text-sm text-zinc-500">Version {version}</p>
    </main>
  );
}

const root = document.getElementById("root");
if (root) render(() => <StartView />, root);
