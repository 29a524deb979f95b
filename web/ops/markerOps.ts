// In and out marks, and markers.
//
//   |----[in ...... out]----|   set_marks 10 40 (the out mark is inclusive)
//   |--▼-------▼------------|   add_marker 12, move_marker → 30, clear_markers
//
// Cases: an in mark after the out mark is refused, equal marks mark one
// frame, null clears a side; markers keep their frames when clips move;
// clearing a sequence without markers is NOT_FOUND. A marker colour must be
// #RRGGBB: it is drawn as a fill by the timeline and the panels, so text of
// any other form is refused where it is set.
import { z } from "zod";
import { DEFAULT_MARKER_COLOR, type Marker, type SequenceDoc } from "../model";
import { editFail, editOk, type EditFailure } from "./editResult";
import { isFailure } from "./kernel/tracks";
import { frameSchema, idSchema } from "./schemas";
import { defineOp } from "./editOpSpec";

const HEX_COLOR = /^#[0-9A-Fa-f]{6}$/;

/** Null when the colour may be stored, else the refusal. */
export function checkMarkerColor(color: string): EditFailure | null {
  return HEX_COLOR.test(color) ? null : editFail("BAD_ARGS", `marker color must be #RRGGBB, got ${JSON.stringify(color)}`);
}

function markerOf(doc: SequenceDoc, id: string): Marker | EditFailure {
  return doc.markers.find((m) => m.id === id) ?? editFail("NOT_FOUND", `marker ${id} does not exist`);
}

export const setMarksOp = defineOp({
  name: "set_marks",
  description:
    "Set the sequence's in mark `inFrame` and out mark `outFrame` (timeline frames; the out mark is INCLUSIVE, so equal marks mark one frame). null clears that side.",
  inputSchema: z.object({ inFrame: frameSchema.nullable(), outFrame: frameSchema.nullable() }),
  apply(doc, _pool, args) {
    const { inFrame, outFrame } = args;
    if (inFrame !== null && outFrame !== null && inFrame > outFrame) {
      return editFail("BAD_ARGS", `mark in (${inFrame}) is after mark out (${outFrame})`);
    }
    doc.marks = { inFrame, outFrame };
    return editOk([]);
  },
});

export const addMarkerOp = defineOp({
  name: "add_marker",
  description: `Add a marker at timeline frame \`frame\` with \`label\` (default empty) and \`color\` as #RRGGBB (default ${DEFAULT_MARKER_COLOR}). Markers stay at their frames when clips ripple or move.`,
  inputSchema: z.object({ frame: frameSchema, label: z.string().optional(), color: z.string().optional() }),
  apply(doc, _pool, args) {
    const color = args.color ?? DEFAULT_MARKER_COLOR;
    const bad = checkMarkerColor(color);
    if (bad) return bad;
    const id = doc.newId();
    doc.markers.push({ id, frame: args.frame, label: args.label ?? "", color });
    return editOk([id]);
  },
});

export const removeMarkerOp = defineOp({
  name: "remove_marker",
  description: "Remove the marker `markerId`; the clips and the other markers stay where they are.",
  inputSchema: z.object({ markerId: idSchema }),
  apply(doc, _pool, args) {
    const m = markerOf(doc, args.markerId);
    if (isFailure(m)) return m;
    doc.markers = doc.markers.filter((x) => x !== m);
    return editOk([m.id]);
  },
});

export const moveMarkerOp = defineOp({
  name: "move_marker",
  description: "Move the marker `markerId` to timeline frame `frame`.",
  inputSchema: z.object({ markerId: idSchema, frame: frameSchema }),
  apply(doc, _pool, args) {
    const m = markerOf(doc, args.markerId);
    if (isFailure(m)) return m;
    m.frame = args.frame;
    return editOk([m.id]);
  },
});

export const updateMarkerOp = defineOp({
  name: "update_marker",
  description: "Retitle the marker `markerId` with `label` and/or recolour it with `color` as #RRGGBB; omitted fields keep their values.",
  inputSchema: z.object({ markerId: idSchema, label: z.string().optional(), color: z.string().optional() }),
  apply(doc, _pool, args) {
    const m = markerOf(doc, args.markerId);
    if (isFailure(m)) return m;
    if (args.color !== undefined) {
      const bad = checkMarkerColor(args.color);
      if (bad) return bad;
      m.color = args.color;
    }
    if (args.label !== undefined) m.label = args.label;
    return editOk([m.id]);
  },
});

export const clearMarkersOp = defineOp({
  name: "clear_markers",
  description: "Remove EVERY marker of the sequence. A sequence without markers is refused.",
  inputSchema: z.object({}),
  apply(doc) {
    if (doc.markers.length === 0) return editFail("NOT_FOUND", "the sequence has no markers");
    const ids = doc.markers.map((m) => m.id);
    doc.markers = [];
    return editOk(ids);
  },
});
