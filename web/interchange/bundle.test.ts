import { describe, expect, it } from "vitest";
import { buildProjectBundle, exportMediaMetaSchema, projectBundleSchema, sequenceToProjectBundle, serializeProjectBundle } from "./bundle";
import { demoFixture, meta, makeDoc, videoInfo, writerInput } from "./testing/fixture";

describe("project bundle", () => {
  it("writes the same bytes twice, with sorted maps and a valid shape", () => {
    const f = demoFixture();
    const a = sequenceToProjectBundle(writerInput(f));
    const b = sequenceToProjectBundle(writerInput(f));
    expect(a.text).toBe(b.text);
    const parsed = JSON.parse(a.text);
    expect(projectBundleSchema.safeParse(parsed).success).toBe(true);
    expect(Object.keys(parsed)).toEqual(["kind", "v", "generator", "createdAt", "name", "sequences", "media"]);
    expect(Object.keys(parsed.media)).toEqual(["m-a", "m-b", "m-c", "m-d"]);
    expect(Object.keys(parsed.sequences[0].doc)).toEqual([
      "schemaVersion",
      "settings",
      "tracks",
      "clips",
      "transitions",
      "markers",
      "marks",
      "media",
      "deliverables",
    ]);
    expect(Object.keys(parsed.media["m-d"])).toEqual(["name", "path", "reel", "sourceTcFrames", "info", "ptsTable", "extra"]);
    expect(a.warnings).toEqual([]);
  });

  it("keeps only the eight info fields and sorts bins and metadata", () => {
    const info = { ...videoInfo(), rotation: 90, codec: "h264", videoTrackCount: 1 };
    const f = makeDoc({ metas: { z: meta("z", info, { extra: { b: "2", a: "1" } }), a: meta("a", videoInfo(), { path: "" }) } });
    const bundle = buildProjectBundle({
      name: "P",
      sequences: [{ id: "s", name: "S", doc: f.doc }],
      media: (id) => f.metas[id],
      bins: { folders: [{ id: "f", name: "F", parentId: null }], assignments: { z: "f", a: "f" } },
      metadata: { y: "1", x: "2" },
    });
    const r = serializeProjectBundle(bundle);
    const out = JSON.parse(r.text);
    expect(Object.keys(out.media.z.info)).toEqual([
      "durationSec",
      "hasVideo",
      "hasAudio",
      "width",
      "height",
      "frameRate",
      "isVfr",
      "nbFrames",
    ]);
    expect(Object.keys(out.media.z.extra)).toEqual(["a", "b"]);
    expect(Object.keys(out.bins.assignments)).toEqual(["a", "z"]);
    expect(Object.keys(out.metadata)).toEqual(["x", "y"]);
    expect(out.generator).toBe("Splicewright");
    expect(out.createdAt).toBe("");
    expect(exportMediaMetaSchema.safeParse(out.media.z).success).toBe(true);
    expect(r.warnings).toEqual([
      { code: "MEDIA_UNRESOLVED", message: "media a has no path — it will open offline and need a relink", subject: "a" },
    ]);
  });

  it("warns about an empty bundle and a media missing from its table", () => {
    const empty = serializeProjectBundle(
      buildProjectBundle({
        name: "E",
        sequences: [],
        media: () => {
          throw new Error("unused");
        },
      }),
    );
    expect(JSON.parse(empty.text)).toMatchObject({ sequences: [], media: {} });
    expect(empty.warnings.map((w) => w.code)).toEqual(["NO_SEQUENCE"]);
    const f = makeDoc({ metas: { m: meta("m", videoInfo()) } });
    const bundle = buildProjectBundle({ name: "P", sequences: [{ id: "s", name: "S", doc: f.doc }], media: (id) => f.metas[id] });
    delete bundle.media.m;
    expect(serializeProjectBundle(bundle).warnings).toEqual([
      { code: "MEDIA_UNRESOLVED", message: "media m is referenced by a sequence but missing from the bundle's media table", subject: "m" },
    ]);
  });
});
