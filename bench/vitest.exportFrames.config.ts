// Where an in-page export's frame goes (exportFrames.window.ts): not part of `make test`.
import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    include: ["bench/exportFrames.window.ts"],
    environment: "node",
    testTimeout: 900_000,
    hookTimeout: 300_000,
  },
});
