// The interchange benchmark (interchangeTasks.ts) in the program's own webview,
// where the writers run for a user: a development build of the shell on a page
// served by Vite (bench/webkitPage.ts).
// Run: xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" npx vitest run --config bench/vitest.interchange.config.ts
import { afterAll, beforeAll, expect, it } from "vitest";
import { openWebKitPage, type WebKitPage } from "./webkitPage";

let page: WebKitPage;
beforeAll(async () => {
  page = await openWebKitPage();
}, 300_000);
afterAll(async () => {
  await page?.close();
});

it("times the writers in the webview", async () => {
  const text = await page.evaluate(
    async (rounds) => {
      const load = (globalThis as unknown as { __load(p: string): Promise<typeof import("./interchangeTasks")> }).__load;
      const m = await load("/bench/interchangeTasks.ts");
      return m.report(m.measure(rounds), "in the webview");
    },
    Number(process.env.SW_ROUNDS ?? 8),
  );
  console.log(text);
  expect(text).toContain("10000 clips");
});
