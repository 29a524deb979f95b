// The project bundle "lwkx-project": sequences in their JSON form with a media
// table. Every map is sorted and every key order fixed, so the same input
// always gives the same bytes.
import { z } from "zod";
import { mediaInfoSchema, sequenceJsonSchema, serializeSequence, type MediaInfo, type SequenceDoc } from "../model";
import type { ExportMediaMeta, WriterInput, WriterResult } from "./types";
import { ExportWarnings } from "./warnings";

export const LWKX_VERSION = 1;

export const exportMediaMetaSchema = z.object({
  name: z.string(),
  path: z.string(),
  reel: z.string(),
  sourceTcFrames: z.number().int().min(0),
  info: mediaInfoSchema,
  ptsTable: z.array(z.number()).nullable(),
  umid: z.string().optional(),
  extra: z.record(z.string()).optional(),
});

export const bundleSequenceSchema = z.object({
  id: z.string().min(1),
  name: z.string(),
  doc: sequenceJsonSchema,
});

export const bundleBinsSchema = z.object({
  folders: z.array(z.object({ id: z.string().min(1), name: z.string(), parentId: z.string().nullable() })),
  assignments: z.record(z.string()),
});

export const projectBundleSchema = z.object({
  kind: z.literal("lwkx-project"),
  v: z.literal(LWKX_VERSION),
  generator: z.string(),
  createdAt: z.string(),
  name: z.string(),
  sequences: z.array(bundleSequenceSchema),
  media: z.record(exportMediaMetaSchema),
  bins: bundleBinsSchema.optional(),
  metadata: z.record(z.string()).optional(),
});

export type BundleBins = z.infer<typeof bundleBinsSchema>;
type SequenceJson = ReturnType<typeof serializeSequence>;

export interface ProjectBundle {
  kind: "lwkx-project";
  v: number;
  generator: string;
  createdAt: string;
  name: string;
  sequences: Array<{ id: string; name: string; doc: SequenceJson }>;
  media: Record<string, ExportMediaMeta>;
  bins?: BundleBins;
  metadata?: Record<string, string>;
}

export interface ProjectBundleInput {
  name: string;
  sequences: Array<{ id: string; name: string; doc: SequenceDoc }>;
  media: (mediaId: string) => ExportMediaMeta;
  createdAt?: string;
  generator?: string;
  bins?: BundleBins;
  metadata?: Record<string, string>;
}

/** Plain UTF-16 code unit order, not the locale's. */
const byCodeUnit = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0);

function sortedMap<T, U>(map: Record<string, T>, f: (v: T) => U): Record<string, U> {
  const out: Record<string, U> = {};
  for (const k of Object.keys(map).sort(byCodeUnit)) out[k] = f(map[k]);
  return out;
}

export function buildProjectBundle(input: ProjectBundleInput): ProjectBundle {
  const ids = new Set<string>();
  for (const s of input.sequences) for (const id of s.doc.mediaRefs.keys()) ids.add(id);
  const media: Record<string, ExportMediaMeta> = {};
  for (const id of [...ids].sort(byCodeUnit)) media[id] = input.media(id);
  const bundle: ProjectBundle = {
    kind: "lwkx-project",
    v: LWKX_VERSION,
    generator: input.generator ?? "Splicewright",
    createdAt: input.createdAt ?? "",
    name: input.name,
    sequences: input.sequences.map((s) => ({ id: s.id, name: s.name, doc: serializeSequence(s.doc) })),
    media,
  };
  if (input.bins) bundle.bins = input.bins;
  if (input.metadata) bundle.metadata = input.metadata;
  return bundle;
}

function infoFields(info: MediaInfo) {
  return {
    durationSec: info.durationSec,
    hasVideo: info.hasVideo,
    hasAudio: info.hasAudio,
    width: info.width,
    height: info.height,
    frameRate: { num: info.frameRate.num, den: info.frameRate.den },
    isVfr: info.isVfr,
    nbFrames: info.nbFrames,
  };
}

function metaFields(m: ExportMediaMeta) {
  const out: Record<string, unknown> = {
    name: m.name,
    path: m.path,
    reel: m.reel,
    sourceTcFrames: m.sourceTcFrames,
    info: infoFields(m.info),
    ptsTable: m.ptsTable,
  };
  if (m.umid !== undefined) out.umid = m.umid;
  if (m.extra !== undefined) out.extra = sortedMap(m.extra, (v) => v);
  return out;
}

function docFields(doc: SequenceJson) {
  const j = doc as unknown as Record<string, unknown> & { media: Record<string, unknown> };
  return {
    schemaVersion: j.schemaVersion,
    settings: j.settings,
    tracks: j.tracks,
    clips: j.clips,
    transitions: j.transitions,
    markers: j.markers,
    marks: j.marks,
    media: sortedMap(j.media ?? {}, (v) => v),
    deliverables: j.deliverables,
  };
}

export function serializeProjectBundle(bundle: ProjectBundle): WriterResult {
  const w = new ExportWarnings();
  if (bundle.sequences.length === 0) w.add("NO_SEQUENCE", "the bundle contains no sequences — it will open as an empty project");
  const named = new Set<string>();
  for (const s of bundle.sequences) for (const id of Object.keys((s.doc as { media?: object }).media ?? {})) named.add(id);
  for (const id of [...named].sort(byCodeUnit)) {
    const m = Object.prototype.hasOwnProperty.call(bundle.media, id) ? bundle.media[id] : undefined;
    if (!m) w.add("MEDIA_UNRESOLVED", `media ${id} is referenced by a sequence but missing from the bundle's media table`, id);
    else if (!m.path) w.add("MEDIA_UNRESOLVED", `media ${id} has no path — it will open offline and need a relink`, id);
  }
  const out: Record<string, unknown> = {
    kind: bundle.kind,
    v: bundle.v,
    generator: bundle.generator,
    createdAt: bundle.createdAt,
    name: bundle.name,
    sequences: bundle.sequences.map((s) => ({ id: s.id, name: s.name, doc: docFields(s.doc) })),
    media: sortedMap(bundle.media, metaFields),
  };
  if (bundle.bins) {
    out.bins = {
      folders: bundle.bins.folders.map((f) => ({ id: f.id, name: f.name, parentId: f.parentId })),
      assignments: sortedMap(bundle.bins.assignments, (v) => v),
    };
  }
  if (bundle.metadata) out.metadata = sortedMap(bundle.metadata, (v) => v);
  return { text: JSON.stringify(out, null, 2) + "\n", warnings: w.list };
}

/** The export menu's writer: one sequence, id "sequence-1". */
export function sequenceToProjectBundle(input: WriterInput): WriterResult {
  return serializeProjectBundle(
    buildProjectBundle({
      name: input.name,
      sequences: [{ id: "sequence-1", name: input.name, doc: input.doc }],
      media: input.media,
      createdAt: input.now,
      generator: input.generator,
    }),
  );
}
