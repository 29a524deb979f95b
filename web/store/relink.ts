// Reconnecting a missing file: the resolver asks the user for access first;
// when that gives no bytes, the user picks the file, which must be the same
// media (its fingerprint decides).
import { diagLog } from "../telemetry/diagLog";
import { reportError } from "../telemetry/reportError";
import { showToast } from "../telemetry/toasts";
import { filePicker, isAbort, pickWithInput } from "./filePickers";
import type { AssetRecord, MediaResolver } from "./ports";

export interface RelinkHost {
  resolver: MediaResolver;
  /** Pool, derived media and sound of a reconnected asset. */
  addToEditor(record: AssetRecord): void;
  syncBin(): void;
  redrawProgram(): void;
  scheduleLocalSave(): void;
}

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

async function pickRelinkFile(label: string): Promise<unknown> {
  const picker = filePicker();
  if (picker) {
    try {
      const [handle] = await picker({ multiple: false });
      return handle ?? null;
    } catch (error) {
      if (isAbort(error)) return null;
      reportError(error, { operation: "wrenly-relink-picker" });
      diagLog("import", `relink picker failed for ${label}`);
      showToast("Could not open the file picker", "error");
      return null;
    }
  }
  if (typeof document === "undefined") return null;
  return pickWithInput("video/*,audio/*");
}

export function createRelink(host: RelinkHost): { reconnectAsset(assetId: string): Promise<void> } {
  const { resolver } = host;
  return {
    async reconnectAsset(assetId) {
      const entry = resolver.get(assetId);
      if (!entry) return;
      const label = entry.record.label;
      const resolved = await resolver.resolve(assetId, { interactive: true });
      if (!resolved?.bytes) {
        const file = await pickRelinkFile(label);
        if (!file) return;
        const relinked = await resolver.relink(assetId, file);
        if (!relinked.ok) {
          showToast(
            relinked.match === "similar"
              ? `That file looks like a different version of ${label} — import it as new footage instead`
              : `That is not ${label}`,
            "error",
          );
          return;
        }
      }
      const now = resolver.get(assetId);
      if (!now) return;
      try {
        host.addToEditor(now.record);
      } catch (error) {
        reportError(error, { operation: "useWrenlyNleStore.reconnectAsset" });
        showToast(messageOf(error), "error");
      }
      host.syncBin();
      host.redrawProgram();
      host.scheduleLocalSave();
    },
  };
}
