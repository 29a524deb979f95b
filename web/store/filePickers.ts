// The page's own file pickers, for a window without the native adapter: the
// file-system picker where the webview has one, else a hidden file input.
interface FilePickerWindow {
  showOpenFilePicker?: (options: unknown) => Promise<unknown[]>;
}

export const filePicker = () => (typeof window === "undefined" ? undefined : (window as unknown as FilePickerWindow).showOpenFilePicker);

/** The user closed the picker. */
export const isAbort = (error: unknown) => (error as { name?: string } | null)?.name === "AbortError";

/** One file from a hidden input, or null when the user cancels. */
export function pickWithInput(accept: string): Promise<File | null> {
  return new Promise((resolve) => {
    const input = document.createElement("input");
    input.type = "file";
    input.accept = accept;
    input.style.display = "none";
    const done = (file: File | null) => {
      input.remove();
      resolve(file);
    };
    input.addEventListener("change", () => done(input.files?.[0] ?? null), { once: true });
    input.addEventListener("cancel", () => done(null), { once: true });
    document.body.append(input);
    input.click();
  });
}
