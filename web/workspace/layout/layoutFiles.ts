// Saving the current layout to a file and loading one back. In the desktop
// application both go through the shell's dialogs (the webview has no
// download shelf); a plain browser downloads and uses a file chooser.
import { openDialog } from "../../platform/dialogs";
import type { NativeAdapter } from "../../store/ports";
import { layoutFileName, layoutToText, type WorkspaceLayout } from "./layout";
import type { LayoutFileLoad } from "./workspaceLayout";
import { showToast } from "../../telemetry/toasts";

export interface LayoutFileDeps {
  native: NativeAdapter | null;
  liveLayout: () => WorkspaceLayout;
  activeName: () => string;
  loadFile: (fileName: string, text: string) => LayoutFileLoad;
  /** Opens the page's own file chooser (the browser path). */
  chooseFile: () => void;
  pickPath?: () => Promise<string | null>;
  download?: (fileName: string, text: string) => void;
}

const LAYOUT_FILTER = [{ name: "Splicewright layout", extensions: ["json"] }];

function browserDownload(fileName: string, text: string): void {
  const url = URL.createObjectURL(new Blob([text], { type: "application/json" }));
  const a = document.createElement("a");
  a.href = url;
  a.download = fileName;
  a.click();
  setTimeout(() => URL.revokeObjectURL(url), 0);
}

async function pickLayoutPath(): Promise<string | null> {
  const answer = await openDialog({ title: "Load layout from file", filters: LAYOUT_FILTER });
  return typeof answer === "string" ? answer : null;
}

const baseName = (path: string) => path.slice(path.lastIndexOf("/") + 1);

export async function saveLayoutToFile(deps: LayoutFileDeps): Promise<void> {
  const fileName = layoutFileName(deps.activeName());
  const text = layoutToText(deps.liveLayout());
  const native = deps.native;
  if (native?.saveFilePath && native.writeFileBytes) {
    try {
      const path = await native.saveFilePath({
        title: "Save layout to file",
        defaultName: fileName,
        extension: "json",
        formatLabel: "Splicewright layout",
      });
      if (!path) return;
      await native.writeFileBytes(path, new TextEncoder().encode(text));
      showToast(`Layout saved — ${path}`, "success");
    } catch (error) {
      showToast(`Could not save the layout: ${error instanceof Error ? error.message : String(error)}`, "error");
    }
    return;
  }
  (deps.download ?? browserDownload)(fileName, text);
  showToast(`Layout saved — ${fileName} is in your downloads`, "success");
}

export function applyLoadedLayout(deps: Pick<LayoutFileDeps, "loadFile">, fileName: string, text: string): void {
  const result = deps.loadFile(fileName, text);
  if (result.ok) showToast(`Layout loaded from ${fileName} as "${result.name}"`, "success");
  else if (result.reason === "full") showToast("You have 24 layouts — delete one to load another", "info");
  else showToast("Not a Splicewright layout file", "error");
}

export async function loadLayoutFromFile(deps: LayoutFileDeps): Promise<void> {
  if (!deps.native) {
    deps.chooseFile();
    return;
  }
  try {
    const path = await (deps.pickPath ?? pickLayoutPath)();
    if (!path) return;
    const blob = await deps.native.openPath(path);
    const text = new TextDecoder().decode(await blob.slice(0, blob.size).arrayBuffer());
    applyLoadedLayout(deps, baseName(path), text);
  } catch (error) {
    showToast(`Could not read the layout: ${error instanceof Error ? error.message : String(error)}`, "error");
  }
}
