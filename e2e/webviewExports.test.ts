// The in-page export's tests that compare exported pictures (the engine's and
// the store's), run in the program's own webview: a development build on a
// page served by Vite over the repository. WebKitGTK's frames of a WebGL canvas
// come out the other way up from Chromium's, so a picture the browser suite
// finds right is checked here too.
import { openWebKitPage } from "../bench/webkitPage";
import { inPageExportSuite } from "../web/export/testing/inPageSuite";
import { storeExportSuite } from "../web/store/testing/exportSuite";

inPageExportSuite("the program's webview", async (files) => {
  const page = await openWebKitPage(files);
  return { evaluate: (fn, arg) => page.evaluate(fn, arg), close: () => page.close() };
});

storeExportSuite("the program's webview", async (files) => {
  const page = await openWebKitPage(files);
  return { evaluate: (fn, arg) => page.evaluate(fn, arg), close: () => page.close() };
});
