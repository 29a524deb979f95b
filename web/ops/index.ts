// Public API of the edit operations.
export * from "./editResult";
export * from "./schemas";
export * from "./editOpSpec";
export * from "./registry";
export * from "./applyOps";
export * from "./clipboard";
export * from "./undoHistory";
export * from "./editSession";
export * from "./selection";
export * from "./snapping";
export { addClip, findClip, forkDoc, ownClip, ownClipAt, setFreezeSharedRecords, shallowClip } from "./docShare";
