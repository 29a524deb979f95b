// The one stored and exchanged form of a sequence: written only by
// serializeSequence, read only by deserializeSequence (migrate, validate,
// build, check invariants).
import { copyClip, copyDeliverable, copyMarker, copyMarks, copyMediaRef, copySettings, copyTrack, copyTransition } from "./copy";
import type { MediaRef } from "./media";
import { SequenceDoc } from "./sequence";
import { fastParseSequenceJson } from "./sequenceFastParse";
import { sequenceJsonSchema, type SequenceJson } from "./sequenceSchema";

export function serializeSequence(doc: SequenceDoc): SequenceJson {
  const media: Record<string, MediaRef> = {};
  for (const [id, ref] of doc.mediaRefs) media[id] = copyMediaRef(ref);
  return {
    schemaVersion: 1,
    settings: copySettings(doc.settings),
    tracks: doc.tracks.map(copyTrack),
    clips: doc.clips.map(copyClip),
    transitions: doc.transitions.map(copyTransition),
    markers: doc.markers.map(copyMarker),
    marks: copyMarks(doc.marks),
    media,
    deliverables: doc.deliverables.map(copyDeliverable),
  };
}

/** Brings an older shape to the current one: `deliveries` became `deliverables`. */
export function migrateSequenceJson(value: unknown): unknown {
  if (typeof value !== "object" || value === null) return value;
  const v = value as Record<string, unknown>;
  if (!("deliverables" in v) && Array.isArray(v.deliveries)) {
    const { deliveries, ...rest } = v;
    return { ...rest, deliverables: deliveries };
  }
  return value;
}

export function deserializeSequence(value: unknown, idFactory?: () => string): SequenceDoc {
  const migrated = migrateSequenceJson(value);
  // The fast reader accepts exactly what the schema accepts; on any doubt the
  // schema decides and reports every issue with its path.
  const json = fastParseSequenceJson(migrated) ?? sequenceJsonSchema.parse(migrated);
  // The parsed value is a fresh tree, so the document can own its records.
  const doc = SequenceDoc.adoptRecords({
    settings: json.settings,
    marks: json.marks,
    tracks: json.tracks,
    clips: json.clips,
    transitions: json.transitions,
    markers: json.markers,
    deliverables: json.deliverables,
    mediaRefs: Object.entries(json.media),
    idFactory,
  });
  doc.assertInvariants();
  return doc;
}
