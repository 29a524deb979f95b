#!/bin/sh
# Desktop render benchmark: medians of interleaved rounds against its goals. Not a test;
# needs `make build` first. Installs the melt package (MLT) for the comparison when missing.
# Usage: bench/render_bench.sh [work dir] [rounds]
set -eu
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build}
if ! command -v melt >/dev/null 2>&1; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends melt >/dev/null
fi
cmake --build "$BUILD/shell" --target render_bench >/dev/null
FFMPEG="$BUILD/shell/ffmpeg"
[ -e "$FFMPEG" ] || FFMPEG=$(command -v ffmpeg)
exec "$BUILD/shell/render_bench" "$FFMPEG" "${1:-${TMPDIR:-/tmp}/sw-render-bench}" "$(command -v melt)" "${2:-3}"
