// Signed storage URLs carry their credentials in the query string; texts that
// reach the log or an error report keep the address and lose the query.

/** The URL without its query string and fragment. */
export function redactUrl(url: string): string {
  const cut = url.search(/[?#]/);
  return cut < 0 ? url : url.slice(0, cut);
}

/** Every http(s) URL in the text without its query string and fragment. */
export function redactUrls(text: string): string {
  return text.replace(/\bhttps?:\/\/[^\s"'<>]*/gi, (url) => redactUrl(url));
}

/** An error's message (or a thrown value as text) with its URLs redacted. */
export function redactedError(error: unknown): unknown {
  if (error instanceof Error) {
    const message = redactUrls(error.message);
    if (message === error.message) return error;
    const copy = new Error(message);
    copy.name = error.name;
    if (typeof error.stack === "string") copy.stack = redactUrls(error.stack);
    return copy;
  }
  return typeof error === "string" ? redactUrls(error) : error;
}
