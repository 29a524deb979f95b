// Errors of the editor core. Edit operations report refusals as values; these
// are thrown for broken invariants, programming errors and bad timecode.

export type WrenlyErrorCode = "INVARIANT" | "FRAME_LOCK_VIOLATION" | "BAD_ARGS" | "NOT_FOUND" | "MISSING_MEDIA";

export class WrenlyError extends Error {
  readonly code: WrenlyErrorCode;
  constructor(code: WrenlyErrorCode, message: string) {
    super(message);
    this.name = "WrenlyError";
    this.code = code;
  }
}

export type EdlErrorCode = "BAD_TIMECODE" | "DROPFRAME_INVALID_RATE";

export class EdlError extends Error {
  readonly code: EdlErrorCode;
  clipId?: string;
  constructor(code: EdlErrorCode, message: string, clipId?: string) {
    super(message);
    this.name = "EdlError";
    this.code = code;
    if (clipId !== undefined) this.clipId = clipId;
  }
}
