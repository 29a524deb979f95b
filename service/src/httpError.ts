// An error that answers the request with its status; apart from the router so
// the storage can throw it without importing the router.
export class HttpError extends Error {
  constructor(
    readonly status: number,
    message: string,
  ) {
    super(message);
  }
}
