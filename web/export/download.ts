// Without the desktop shell the page hands the bytes to the browser's download.
export function downloadBytes(bytes: Uint8Array | Blob, name: string, type: string): void {
  if (typeof document === "undefined" || typeof URL.createObjectURL !== "function") {
    throw new Error("saving files needs the desktop app");
  }
  const blob = bytes instanceof Blob ? bytes : new Blob([bytes as BlobPart], { type });
  const url = URL.createObjectURL(blob);
  const a = document.createElement("a");
  a.href = url;
  a.download = name;
  a.click();
  // The download has its own reference by the time the click returns.
  setTimeout(() => URL.revokeObjectURL(url), 0);
}
