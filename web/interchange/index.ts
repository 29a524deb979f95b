// The interchange entry module: the shared functions and types. Each writer
// and the importer is its own module, imported on demand by the export menu
// and the store (./fcpxml, ./xmeml, ./ale, ./cmx3600, ./otio, ./bundle,
// ./xmemlImport), so nothing here pulls a writer into the page's first load.
export * from "./warnings";
export * from "./xml";
export * from "./time";
export * from "./names";
export * from "./placement";
export type { ExportMediaMeta, ExportTarget, WriterInput, WriterResult } from "./types";
