// Public API of the document model. Pure TypeScript: no DOM, no SolidJS.
export * from "./errors"; // WrenlyError, EdlError
export * from "./rational"; // Rational, gcd, normalizeSpeed, makeRate, frames ↔ seconds
export * from "./media"; // MediaInfo, MediaRef, PoolMedia, MediaTiming, mediaInfoSchema
export * from "./mediaPool"; // MediaPool
export * from "./frameTable"; // presentation-time table lookups
export * from "./timing"; // conform, source-frame mapping, handles
export * from "./timecode"; // formatTimecode, parseTimecode
export * from "./marks"; // in and out marks
export * from "./threePoint"; // resolvePlacement
export * from "./types"; // the document's records
export * from "./ids"; // newRecordId
export * from "./records"; // clipEnd, transitionZone, keyframe copies, defaultTracks
export * from "./markers"; // marker colours and queries
export * from "./sequence"; // SequenceDoc
export * from "./editResult"; // EditResult, editOk, editFail
export * from "./transform"; // transform limits, normalisation, effective transform and opacity
export * from "./displayBox"; // display box, compositor matrix, crop → texture rectangle
export * from "./framing"; // picture-in-picture and split-screen framings
export * from "./deliverables"; // presets, size and bitrate checks, output formats
export * from "./grade"; // grade ranges, decibels
export * from "./keyframes"; // channels, easing, animated values, automation thinning
export * from "./sequenceSchema"; // sequenceJsonSchema and its parts, SequenceJson
export * from "./sequenceJson"; // serializeSequence, deserializeSequence, migrateSequenceJson
