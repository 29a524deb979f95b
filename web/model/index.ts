// Public API of the document model.
export * from "./errors";
export * from "./rational";
export * from "./media";
export * from "./mediaPool";
