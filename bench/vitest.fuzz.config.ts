// The parsers' fuzz runner, minutes per parser: not part of `make test`.
// Run: npx vitest run --config bench/vitest.fuzz.config.ts
import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    include: ["bench/fuzz.run.ts"],
    environment: "node",
    hookTimeout: 300_000,
  },
});
