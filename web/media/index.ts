// Public API of media sniffing and probing.
export * from "./byteSource";
export * from "./mediaImportError";
export * from "./sniff";
export * from "./codecNames";
export * from "./demuxTypes";
export * from "./frameRate";
export * from "./mp4Boxes";
export { checkSampleExtent, probeMp4 } from "./mp4Probe";
export * from "./mp4Tracks";
export * from "./readSamples";
export * from "./tmcd";
export * from "./ebml";
export * from "./matroskaTrack";
export * from "./matroskaBlocks";
export * from "./matroska";
export * from "./matroskaCodecs";
export * from "./demux";
export * from "./probeMedia";
