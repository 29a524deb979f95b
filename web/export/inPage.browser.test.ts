// The page's own movie and still export in Chromium; e2e/webviewExports.test.ts
// runs the same tests in the program's own webview.
import { openBrowserPage } from "../playback/testing/chromium";
import { inPageExportSuite } from "./testing/inPageSuite";

inPageExportSuite("Chromium", async (files) => {
  const b = await openBrowserPage(files);
  return { evaluate: (fn, arg) => b.page.evaluate(fn as never, arg) as never, close: () => b.close() };
});
