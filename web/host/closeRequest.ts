// Closing the main window: the page's unload handlers run and the saves they
// start are waited for before the window goes, so the next start finds the
// view and the project as they were left.
export interface ClosingWindow {
  settleSaves(): Promise<void>;
  close(): Promise<void>;
}

/** The handler of the window manager's close request: one run however often it is asked. */
export function closeAfterUnload(target: EventTarget, win: ClosingWindow, report: (error: unknown) => void): () => Promise<void> {
  let closing: Promise<void> | null = null;
  return () =>
    (closing ??= (async () => {
      try {
        target.dispatchEvent(new Event("beforeunload"));
        await win.settleSaves();
      } catch (error) {
        report(error);
      }
      await win.close();
    })());
}
