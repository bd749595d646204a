#!/usr/bin/env bash
# Pictures of the photo-tool windows (brightness and contrast, restore, variations, sharpen and blur)
# on a photo, and of the project window before, after and undone, under a virtual X server:
# scripts/photo-tool-screenshots.sh PHOTO [OUTDIR] (default build/screenshots/photo-tools).
# Needs the test build's test_projectwin and xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
photo=$(realpath "${1:?a photo file}")
out=$(realpath -m "${2:-build/screenshots/photo-tools}")
bin=${TESSALY_TEST_BIN:-build/test/tests/test_projectwin}
[ -x "$bin" ] || { echo "Build $bin first (cmake --build build/test --target test_projectwin)" >&2; exit 1; }
command -v xvfb-run >/dev/null || { echo "Missing: xvfb-run (apt-get install xvfb)" >&2; exit 1; }
mkdir -p "$out"
export ASAN_OPTIONS="detect_leaks=0"
TESSALY_SCREENSHOTS="$out" TESSALY_PHOTO="$photo" QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1024x768x24" "$bin" --gtest_filter='PhotoToolScreenshots.*'
ls "$out"
