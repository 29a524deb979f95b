// The value every edit operation returns: refusals are values, not throws.

export type EditFailureCode =
  | "BAD_ARGS"
  | "NOT_FOUND"
  | "LOCKED_TRACK"
  | "SEQUENCE_NOT_EMPTY"
  | "READ_ONLY"
  | "NOT_ADJACENT"
  | "NO_HANDLES"
  | "OUT_OF_BOUNDS"
  | "OVERLAP"
  | "RIPPLE_BLOCKED"
  | "TRACK_KIND_MISMATCH"
  | "ZERO_LENGTH"
  | "MISSING_MEDIA"
  | "FRAME_LOCK_VIOLATION";

export type EditSuccess = { ok: true; changed: string[] };
export type EditFailure = { ok: false; code: EditFailureCode; message: string };
export type EditResult = EditSuccess | EditFailure;

export function editOk(changed: string[] = []): EditSuccess {
  return { ok: true, changed };
}

export function editFail(code: EditFailureCode, message: string): EditFailure {
  return { ok: false, code, message };
}
