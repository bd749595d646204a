#!/usr/bin/env bash
# Runs the X test program on a virtual X server twice: without a window manager and under openbox.
set -u
prog="$1"
shift
if ! command -v xvfb-run >/dev/null || ! command -v xdotool >/dev/null; then
  echo "xvfb-run or xdotool missing: X tests skipped"
  exit 77
fi
export QT_QPA_PLATFORM=xcb
# The X keyboard library reads strings in ways the strict string check reports.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
screen="-screen 0 1280x1024x24"
status=0
echo "== bare X server"
xvfb-run -a -s "$screen" "$prog" "$@" || status=1
if command -v openbox >/dev/null; then
  echo "== under openbox"
  xvfb-run -a -s "$screen" sh -c 'openbox --sm-disable >/dev/null 2>&1 & wm=$!; sleep 1; "$@"; r=$?; kill $wm; exit $r' \
    x11-tests "$prog" "$@" || status=1
else
  echo "openbox missing: the window-manager pass is skipped"
fi
exit $status
