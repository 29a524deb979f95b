// The interchange benchmark in the program's webview (interchange.window.ts): not part of `make test`.
import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    include: ["bench/interchange.window.ts"],
    environment: "node",
    testTimeout: 900_000,
    hookTimeout: 300_000,
  },
});
