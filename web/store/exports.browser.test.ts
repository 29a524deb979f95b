// The store's in-page export in Chromium; e2e/webviewExports.test.ts runs the
// same test in the program's own webview.
import { openBrowserPage } from "../playback/testing/chromium";
import { storeExportSuite } from "./testing/exportSuite";

storeExportSuite("Chromium", async (files) => {
  const b = await openBrowserPage(files);
  return { evaluate: (fn, arg) => b.page.evaluate(fn as never, arg) as never, close: () => b.close() };
});
