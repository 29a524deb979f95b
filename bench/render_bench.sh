#!/bin/sh
# Desktop render benchmark: ratios from one run. Not a test; needs `make build` first.
# Usage: bench/render_bench.sh [work dir]
set -eu
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
OUT="$BUILD/bench"
mkdir -p "$OUT"
cmake --build "$BUILD/shell" --target sw_render >/dev/null
g++ -std=c++23 -O2 -Wall -Wextra -Ishell/src/render -Ishell/framework/include \
  bench/render_bench.cpp "$BUILD/shell/libsw_render.a" -lpthread -o "$OUT/render_bench"
FFMPEG="$BUILD/shell/ffmpeg"
[ -e "$FFMPEG" ] || FFMPEG=$(command -v ffmpeg)
exec "$OUT/render_bench" "$FFMPEG" "${1:-${TMPDIR:-/tmp}/sw-render-bench}"
