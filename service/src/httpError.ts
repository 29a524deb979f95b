// An error that answers the request with its status; apart from the router so
// the storage can throw it without importing the router.
export class HttpError extends Error {
  constructor(
    readonly status: number,
    message: string,
    readonly headers: Record<string, string> = {},
  ) {
    super(message);
  }
}

export const DISK_FULL = "The service's disk is full — free some space on it and try again";

/** A full disk (the file system's or SQLite's) as the answer a caller can act on. */
export function diskFull(error: unknown): HttpError | null {
  const code = (error as { code?: unknown } | null)?.code;
  return code === "ENOSPC" || code === "EDQUOT" || code === "SQLITE_FULL" ? new HttpError(507, DISK_FULL) : null;
}
