// A media item whose bytes this window cannot read now (offline, waiting for a
// permission, never imported here). The bin says so on the item; the monitors
// draw it as black rather than report its id.
export class MediaUnavailableError extends Error {
  constructor(
    readonly mediaId: string,
    readonly availability: string,
  ) {
    super(`media ${mediaId} is ${availability}`);
    this.name = "MediaUnavailableError";
  }
}

export function isMediaUnavailable(error: unknown): error is MediaUnavailableError {
  return error instanceof MediaUnavailableError;
}
