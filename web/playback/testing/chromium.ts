// Test-only: Debian's Chromium on a page served by a Vite dev server over the
// repository, so browser tests import the page's own modules as they are.
import { mkdtempSync, readFileSync, realpathSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { chromium, type BrowserContext, type Page } from "playwright-core";
import { createServer, searchForWorkspaceRoot, type ViteDevServer } from "vite";

const ROOT = resolve(import.meta.dirname, "../../..");

export interface BrowserPage {
  page: Page;
  origin: string;
  close(): Promise<void>;
}

/**
 * A Vite dev server over the repository that also answers /__blank (an empty
 * page) and the given files under /__files/<name>.
 */
export async function serveRepository(
  files: Record<string, string> = {},
  listen: { host: string; port: number } = { host: "127.0.0.1", port: 0 },
): Promise<{ server: ViteDevServer; origin: string }> {
  const server: ViteDevServer = await createServer({
    configFile: false,
    root: ROOT,
    logLevel: "error",
    server: {
      host: listen.host,
      port: listen.port,
      strictPort: listen.port !== 0,
      hmr: false,
      fs: { allow: [searchForWorkspaceRoot(ROOT), realpathSync(join(ROOT, "node_modules"))] },
    },
    optimizeDeps: { noDiscovery: true, include: [] },
    plugins: [
      {
        name: "test-files",
        configureServer(s) {
          s.middlewares.use((req, res, next) => {
            const url = req.url ?? "";
            if (url === "/__blank") {
              res.setHeader("Content-Type", "text/html");
              res.end("<!doctype html><html><body></body></html>");
              return;
            }
            const name = url.startsWith("/__files/") ? decodeURIComponent(url.slice(9)) : null;
            if (name === null || !(name in files)) return next();
            res.setHeader("Content-Type", "application/octet-stream");
            res.end(readFileSync(files[name]));
          });
        },
      },
    ],
  });
  try {
    await server.listen();
  } catch (e) {
    await server.close();
    throw e;
  }
  const address = server.httpServer!.address() as { port: number };
  return { server, origin: `http://${listen.host}:${address.port}` };
}

/** Serves the repository and the given files (under /__files/<name>) and opens a blank page. */
export async function openBrowserPage(files: Record<string, string> = {}): Promise<BrowserPage> {
  const { server, origin } = await serveRepository(files);
  const profile = mkdtempSync(join(tmpdir(), "sw-playback-chromium-"));
  const context: BrowserContext = await chromium.launchPersistentContext(profile, {
    executablePath: "/usr/bin/chromium",
    headless: true,
    args: [
      "--no-sandbox",
      "--disable-gpu",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--no-first-run",
      "--disable-quic",
      "--autoplay-policy=no-user-gesture-required",
    ],
  });
  const page = context.pages()[0] ?? (await context.newPage());
  await page.goto(`${origin}/__blank`);
  await page.evaluate("window.__load = (path) => import(path)");
  return {
    page,
    origin,
    async close() {
      await context.close();
      await server.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

/** Mean absolute difference of two equally sized byte arrays, RGB only when `rgba`. */
export function meanAbsDiff(a: Uint8Array, b: Uint8Array, rgba = true): number {
  if (a.length !== b.length) throw new Error(`sizes differ: ${a.length} vs ${b.length}`);
  let sum = 0;
  let n = 0;
  for (let i = 0; i < a.length; i++) {
    if (rgba && i % 4 === 3) continue;
    sum += Math.abs(a[i] - b[i]);
    n++;
  }
  return sum / n;
}
