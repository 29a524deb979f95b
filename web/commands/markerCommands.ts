// Marker commands at the playhead: add, edit, delete, clear all.
import { markerAt, type SequenceDoc } from "../model";
import type { CommandContext } from "./context";
import { run } from "./steps";

export function addMarker(ctx: CommandContext): void {
  run(ctx, [{ name: "add_marker", args: { frame: ctx.playhead() } }], "quiet");
}

export function markerAtPlayhead(ctx: CommandContext, doc: SequenceDoc, action: "edit" | "delete"): void {
  const marker = markerAt(doc.markers, ctx.playhead());
  if (!marker) {
    ctx.notify("No marker at the playhead", "info");
    return;
  }
  if (action === "edit") ctx.editMarker(marker.id);
  else run(ctx, [{ name: "remove_marker", args: { markerId: marker.id } }], "quiet");
}

export function clearMarkers(ctx: CommandContext): void {
  run(ctx, [{ name: "clear_markers", args: {} }], "info");
}
