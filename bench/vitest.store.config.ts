// The store benchmark runs SolidJS's browser build (as the page does):
// inlined so that Vite resolves it with the browser condition, not Node's
// server build, which has no reactivity.
import { defineConfig } from "vitest/config";
import solid from "vite-plugin-solid";

// Vite picks the "production" condition from this.
process.env.NODE_ENV = "production";

export default defineConfig({
  plugins: [solid({ dev: false })],
  resolve: { conditions: ["browser"] },
  ssr: { resolve: { conditions: ["browser"], externalConditions: ["browser"] } },
  test: {
    include: [],
    benchmark: { include: ["bench/storeRipple.bench.ts"] },
    server: { deps: { inline: [/solid-js/] } },
  },
});
