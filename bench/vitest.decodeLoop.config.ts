// The decode-loop benchmark (decodeLoop.bench.ts) in the program's webview: not part of `make test`.
import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    include: [],
    benchmark: { include: ["bench/decodeLoop.bench.ts"] },
    testTimeout: 1_800_000,
    hookTimeout: 600_000,
  },
});
