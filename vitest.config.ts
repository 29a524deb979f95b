import { defineConfig } from "vitest/config";
import solid from "vite-plugin-solid";

// Unit tests: pure modules in Node, components opt into jsdom with
// `// @vitest-environment jsdom` at the top of the file.
export default defineConfig({
  plugins: [solid()],
  test: {
    include: ["web/**/*.test.ts", "web/**/*.test.tsx"],
    exclude: ["web/**/*.browser.test.ts", "node_modules/**", "web/dist/**"],
    environment: "node",
    testTimeout: 20000,
  },
  resolve: { conditions: ["development", "browser"] },
});
