#!/usr/bin/env bash
# Runs the X test program on a virtual X server twice: without a window manager and under openbox.
# X11_PASS=bare or X11_PASS=openbox runs one of the two (each on X servers numbered from its own base,
# so that the two can run side by side).
# --load N (before the test program) keeps N busy processes running beside the tests, to try them on a
# loaded machine: x11-tests.sh --load 16 build/test/tests/test_x11 --gtest_filter=...
set -u
load=0
if [ "${1:-}" = --load ]; then
  load="${2:-}"
  case "$load" in ''|*[!0-9]*) echo "--load takes a number of processes"; exit 2 ;; esac
  shift 2
fi
prog="$1"
shift
if ! command -v xvfb-run >/dev/null || ! command -v xdotool >/dev/null; then
  echo "xvfb-run or xdotool missing: X tests skipped"
  exit 77
fi
export QT_QPA_PLATFORM=xcb
# A home and XDG folders of the run's own: neither the test program nor the programs it starts
# write into the user's.
home=$(mktemp -d /tmp/tessaly-x11-home-XXXXXX) || exit 1
busy=()
trap 'for p in "${busy[@]}"; do kill "$p" 2>/dev/null; done; wait; rm -rf "$home"' EXIT
trap "exit 143" TERM
trap "exit 130" INT
for ((i = 0; i < load; ++i)); do
  # A process that only spins: it takes a processor whenever the scheduler gives it one.
  sh -c 'while :; do :; done' &
  busy+=($!)
done
[ "$load" -gt 0 ] && echo "== ${#busy[@]} busy processes beside the tests"
mkdir -p "$home/.config" "$home/.local/share" "$home/.cache" "$home/runtime"
chmod 700 "$home/runtime"
export HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
  XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/runtime"
unset XDG_PICTURES_DIR
# Each pass appends its failures here; they are printed again once both passes are over.
export X11_FAILURES="$home/failures.txt"
# The X keyboard library reads strings in ways the strict string check reports.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
pass="${X11_PASS:-both}"
# -noreset: without a window manager the server would reset each time its last client left, and a
# program connecting meanwhile could be refused.
screen="-screen 0 1280x1024x24 -noreset"
status=0
if [ "$pass" != openbox ]; then
  echo "== bare X server"
  xvfb-run -a -n 120 -s "$screen" "$prog" "$@" || status=1
fi
if [ "$pass" != bare ]; then
  if command -v openbox >/dev/null; then
    echo "== under openbox"
    # The tests begin once openbox manages the screen (it has set its check window on the root).
    xvfb-run -a -n 170 -s "$screen" sh -c '
      openbox --sm-disable >/dev/null 2>&1 & wm=$!
      until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do
        kill -0 $wm 2>/dev/null || { echo "openbox did not start"; exit 1; }
        sleep 0.05
      done
      "$@"; r=$?; kill $wm; wait $wm; exit $r' x11-tests "$prog" "$@" || status=1
  else
    echo "openbox missing: the window-manager pass is skipped"
  fi
fi
if [ -s "$X11_FAILURES" ]; then
  echo "== failed X tests (${pass} passes)"
  cat "$X11_FAILURES"
fi
exit $status
