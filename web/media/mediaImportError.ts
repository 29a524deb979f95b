// The typed error of media that cannot be imported, and the containers' names in its messages.
export type MediaImportErrorCode =
  "empty-file" | "unknown-format" | "unsupported-container" | "unsupported-codec" | "malformed" | "truncated" | "no-tracks";

/** Media that cannot be imported; `message` is shown to the user as is. */
export class MediaImportError extends Error {
  override readonly name = "MediaImportError";
  readonly code: MediaImportErrorCode;
  /** Label of the container, e.g. "QuickTime/MP4". */
  readonly container: string;
  /** Readable codec name for "unsupported-codec", else null. */
  readonly codec: string | null;

  constructor(code: MediaImportErrorCode, container: string, message: string, codec: string | null = null) {
    super(message);
    this.code = code;
    this.container = container;
    this.codec = codec;
  }
}

export const MP4_LABEL = "QuickTime/MP4";
export const MATROSKA_LABEL = "Matroska/WebM";
