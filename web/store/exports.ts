// The store's in-page exports: movies and audio of the master or a
// deliverable, every format at once, and stills.
import { createSignal, type Accessor } from "solid-js";
import { deliverableById, formatExtension, formatOf, type Deliverable, type MediaPool, type SequenceDoc } from "../model";
import {
  EXPORT_CANCELLED,
  chooseExportDestination,
  exportFileName,
  isAudioFormat,
  joinDirectory,
  stillExtensionForMime,
  stillFileName,
  writeExportBlob,
} from "../export/fileNames";
import { createExportRunner, throwIfCancelled, type ExportProgress } from "../export/runExport";
import type { ExportRenderers, StillFormat } from "../export/types";
import type { MediaOpener, NativeAdapter, PcmCache, SourceManager, SourceManagerOptions } from "./ports";

export interface ExportHost {
  doc(): SequenceDoc;
  pool: MediaPool;
  pcm: PcmCache;
  native: NativeAdapter | null;
  /** The open sequence's name, or null. */
  sequenceName(): string | null;
  previewDeliverableId(): string | null;
  playhead(): number;
  rotationOf(mediaId: string): number;
  createSourceManager(deps: { open: MediaOpener }, options: SourceManagerOptions): SourceManager;
  open: MediaOpener;
  renderers?: ExportRenderers;
}

export interface ExportMembers {
  exporting: Accessor<ExportProgress | null>;
  exportMovie(deliverableId?: string | null): Promise<void>;
  exportAllDeliverables(): Promise<void>;
  exportStillFrames(options?: { frames?: number[]; labels?: (string | undefined)[]; format?: StillFormat }): Promise<void>;
  cancelExport(): void;
}

async function realRenderers(): Promise<ExportRenderers> {
  return import("../export/inPage");
}

export function createExportMembers(host: ExportHost): ExportMembers {
  const [exporting, setExporting] = createSignal<ExportProgress | null>(null);
  const runner = createExportRunner({ native: () => host.native, exporting, setExporting });
  const renderers = () => (host.renderers ? Promise.resolve(host.renderers) : realRenderers());

  const previewed = () => deliverableById(host.doc(), host.previewDeliverableId());

  interface Target {
    deliverable: Deliverable | null;
    path: string | null;
    fileName: string;
  }

  async function target(deliverable: Deliverable | null): Promise<Target> {
    const doc = host.doc();
    const format = formatOf(doc, deliverable);
    const fileName = exportFileName(host.sequenceName(), deliverable, format);
    const path = await chooseExportDestination(host.native, fileName, formatExtension(format));
    return { deliverable, path, fileName };
  }

  async function renderOne(t: Target, signal: AbortSignal): Promise<string | null> {
    const doc = host.doc();
    const format = formatOf(doc, t.deliverable);
    const label = format.name;
    setExporting({ phase: "audio", frame: 0, totalFrames: doc.durationFrames(), label });
    // Full-size frames: a shot scaled up in its transform must not come from a preview-size copy.
    const sources = host.createSourceManager({ open: host.open }, {});
    try {
      const r = await renderers();
      const ctx = {
        doc,
        pool: host.pool,
        sources,
        pcm: host.pcm,
        rotationOf: host.rotationOf,
        deliverable: t.deliverable,
        onProgress: (p: { phase: ExportProgress["phase"]; frame: number; totalFrames: number }) => setExporting({ ...p, label }),
        signal,
      };
      const blob = isAudioFormat(format) ? await r.renderAudioDeliverable(ctx) : await r.renderMovie(ctx);
      return await writeExportBlob(host.native, t.path, blob, t.fileName);
    } finally {
      sources.dispose();
    }
  }

  return {
    exporting,
    cancelExport: () => runner.cancel(),

    exportMovie(deliverableId?: string | null) {
      return runner.run(async (signal) => {
        const deliverable = deliverableId === undefined ? previewed() : deliverableById(host.doc(), deliverableId);
        const t = await target(deliverable);
        return [await renderOne(t, signal)];
      }, "Export complete");
    },

    exportAllDeliverables() {
      const count = 1 + host.doc().deliverables.length;
      return runner.run(
        async (signal) => {
          const targets: Target[] = [];
          for (const d of [null, ...host.doc().deliverables]) targets.push(await target(d));
          const written: (string | null)[] = [];
          for (const t of targets) written.push(await renderOne(t, signal));
          return written;
        },
        `Exported ${count} format${count === 1 ? "" : "s"}`,
      );
    },

    exportStillFrames(options = {}) {
      const frames = options.frames && options.frames.length > 0 ? options.frames.slice() : [host.playhead()];
      const n = frames.length;
      return runner.run(
        async (signal) => {
          const doc = host.doc();
          const deliverable = previewed();
          const format = formatOf(doc, deliverable);
          const imageType = options.format ?? { type: "image/png" };
          const ext = stillExtensionForMime(imageType.type);
          const names = frames.map((f, i) => stillFileName(host.sequenceName(), doc.settings, f, options.labels?.[i], ext));
          const native = host.native;
          let paths: (string | null)[];
          if (n > 1 && native?.pickDirectory && native.writeFileBytes) {
            const dir = await native.pickDirectory(`Export ${n} stills to…`);
            if (!dir) throw new Error(EXPORT_CANCELLED);
            paths = names.map((name) => joinDirectory(dir, name));
          } else {
            paths = [];
            for (const name of names) paths.push(await chooseExportDestination(native, name, ext));
          }
          const label = `Stills · ${format.name}`;
          setExporting({ phase: "video", frame: 0, totalFrames: n, label });
          const sources = host.createSourceManager({ open: host.open }, {});
          let stills;
          try {
            stills = await (
              await renderers()
            ).renderStills({
              doc,
              pool: host.pool,
              sources,
              rotationOf: host.rotationOf,
              deliverable,
              frames,
              format: imageType,
              onProgress: (done, total) => setExporting({ phase: "video", frame: done, totalFrames: total, label }),
              signal,
            });
          } finally {
            sources.dispose();
          }
          const written: (string | null)[] = [];
          for (let i = 0; i < stills.length; i++) {
            // Stills already written stay; the export still ends as cancelled.
            throwIfCancelled(signal);
            written.push(await writeExportBlob(native, paths[i], stills[i].blob, names[i]));
          }
          return written;
        },
        n === 1 ? "Still exported" : `Exported ${n} stills`,
      );
    },
  };
}
