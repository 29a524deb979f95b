// Files dropped on this window, with their native paths (a DOM drop has none).
import { listen, type Unlisten } from "./events";

export const DRAG_DROP_EVENT = "drag-drop://drop";

export interface DragDropEvent {
  type: "drop";
  paths: string[];
  /** Where the files were dropped, in the page's CSS pixels. */
  position: { x: number; y: number };
}

export function onDragDrop(handler: (event: DragDropEvent) => void): Promise<Unlisten> {
  return listen<{ paths: string[]; position: { x: number; y: number } }>(DRAG_DROP_EVENT, (m) =>
    handler({ type: "drop", paths: m.payload.paths, position: m.payload.position }),
  );
}
