// The clip's fields are written out by hand in several places, for speed or
// for a fixed key order: the type, the document schema, the fast reader, the
// two copies, and the clipboard's schema, capture and paste. Every one of
// them must hold the same fields in the same order.
import { describe, expect, expectTypeOf, it } from "vitest";
import type { z } from "zod";
import { CLIP_FIELDS, clipSchema, serializeSequence, type Clip } from "../model";
import { fastParseSequenceJson } from "../model/sequenceFastParse";
import { copyClip } from "../model/copy";
import { captureClips } from "./clipboard";
import { shallowClip } from "./docShare";
import { pasteOp } from "./placement/paste";
import { clipboardClipSchema, type ClipboardClip } from "./schemas";
import { testPool } from "./testing/media";
import { parseTimeline } from "./testing/notation";

expectTypeOf<z.output<typeof clipSchema>>().toEqualTypeOf<Clip>();
expectTypeOf<keyof ClipboardClip>().toEqualTypeOf<Exclude<keyof Clip, "id" | "recStart"> | "offset">();

/** On the clipboard a clip has no id, and its offset in the piece stands where its start does. */
const CLIPBOARD_FIELDS = CLIP_FIELDS.filter((k) => k !== "id").map((k) => (k === "recStart" ? "offset" : k));

function fullDoc() {
  const doc = parseTimeline("V1: A0-10~g; A1: a0-10~g");
  const c = doc.clips[0];
  c.color = { exposure: 0.5, contrast: 1, saturation: 1, temperature: 0, tint: 0 };
  c.transform = {
    scaleX: 1,
    scaleY: 1,
    positionX: 0,
    positionY: 0,
    rotation: 0,
    anchorX: 0,
    anchorY: 0,
    cropLeft: 0,
    cropRight: 0,
    cropTop: 0,
    cropBottom: 0,
    fit: "crop",
  };
  c.keyframes = { opacity: [{ id: "k", offset: 0, value: 1, interp: "linear", bezier: null }] };
  c.speed = { num: 2, den: 1 };
  return doc;
}

describe("the clip's fields", () => {
  const doc = fullDoc();
  const clip = doc.clips[0];
  const captured = captureClips(doc, testPool(), { clipIds: [clip.id] });
  if ("ok" in captured) throw new Error(captured.message);
  const pasted = fullDoc();
  const before = new Set(pasted.clips);
  const result = pasteOp.apply(pasted, testPool(), { atFrame: 10, payload: captured });
  if (!result.ok) throw new Error(result.message);

  it.each<[string, () => object, readonly string[]]>([
    ["the document schema", () => clipSchema.shape, CLIP_FIELDS],
    ["the document schema's result", () => clipSchema.parse(serializeSequence(doc).clips[0]), CLIP_FIELDS],
    ["the fast reader", () => fastParseSequenceJson(serializeSequence(doc))!.clips[0], CLIP_FIELDS],
    ["copyClip", () => copyClip(clip), CLIP_FIELDS],
    ["shallowClip", () => shallowClip(clip), CLIP_FIELDS],
    ["the clipboard schema", () => clipboardClipSchema.shape, CLIPBOARD_FIELDS],
    ["the clipboard's capture", () => captured.clips[0], CLIPBOARD_FIELDS],
    ["paste", () => pasted.clips.find((c) => !before.has(c))!, CLIP_FIELDS],
  ])("%s", (_where, value, fields) => {
    expect(Object.keys(value())).toEqual(fields);
  });

  it("copies keep every value", () => {
    const values = (c: Clip) => CLIP_FIELDS.map((k) => c[k]);
    expect(values(copyClip(clip))).toEqual(values(clip));
    expect(values(shallowClip(clip))).toEqual(values(clip));
    expect(fastParseSequenceJson(serializeSequence(doc))!.clips[0]).toEqual(clipSchema.parse(serializeSequence(doc).clips[0]));
  });
});
