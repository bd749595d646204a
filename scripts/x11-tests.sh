#!/usr/bin/env bash
# Runs the X test program on a virtual X server twice: without a window manager and under openbox.
# X11_PASS=bare or X11_PASS=openbox runs one of the two (each on X servers numbered from its own base,
# so that the two can run side by side).
# --load N (before the test program) keeps N busy processes running beside the tests, to try them on a
# loaded machine: x11-tests.sh --load 16 build/test/tests/test_x11 --gtest_filter=...
# Each pass splits its tests into X11_SHARDS parts (gtest's sharding), each a test program of its own
# on an X server of its own with a home of its own, run side by side: the tests spend most of their
# time waiting for the program they drive. By default 4 parts (fewer when memory is short: each
# part's test program, program and server take about 1.2 GB under the sanitizers), 1 when the
# arguments choose tests with --gtest_filter.
set -u
if [ "${1:-}" = --load ]; then
  case "${2:-}" in ''|*[!0-9]*) echo "--load takes a number of processes"; exit 2 ;; esac
  exec "$(dirname "$0")/under-load.sh" "$2" "$0" "${@:3}"
fi
prog="$1"
shift
if ! command -v xvfb-run >/dev/null || ! command -v xdotool >/dev/null; then
  echo "xvfb-run or xdotool missing: X tests skipped"
  exit 77
fi
# The run's scratch folder: each part's home, outputs and the failures' list.
home=$(mktemp -d /tmp/tessaly-x11-home-XXXXXX) || exit 1
parts=()
# Each part runs in a process group of its own (job control), which it leads: a run that is stopped
# ends each part whole, its X server, test program and the programs that one started, not only the
# X server's runner.
set -m
trap 'for p in "${parts[@]}"; do kill -- -"$p" 2>/dev/null; done; wait; rm -rf "$home"' EXIT
trap "exit 143" TERM
trap "exit 130" INT
shards="${X11_SHARDS:-}"
if [ -z "$shards" ]; then
  shards=4
  for a in "$@"; do
    case "$a" in --gtest_filter=*) shards=1 ;; esac
  done
  avail=$(awk '/^MemAvailable:/ { print int($2 / 1024) }' /proc/meminfo 2>/dev/null)
  # Both passes may run at once: half the memory for each.
  if [ -n "$avail" ]; then
    fit=$((avail / 2 / 1200))
    [ "$fit" -lt "$shards" ] && shards=$fit
  fi
  [ "$shards" -lt 1 ] && shards=1
fi
case "$shards" in ''|*[!0-9]*|0) echo "X11_SHARDS takes a number above 0"; exit 2 ;; esac
export QT_QPA_PLATFORM=xcb
unset XDG_PICTURES_DIR
# Each part appends its failures here; they are printed again once every part of both passes is over.
export X11_FAILURES="$home/failures.txt"
# The X keyboard library reads strings in ways the strict string check reports.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
# The leaks of system libraries that the test build's own run suppresses (test.sh), also when the
# script is run by hand.
supp=$(cd "$(dirname "$0")/.." && pwd)/tests/lsan.supp
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$supp:print_suppressions=0:use_tls=0}"
pass="${X11_PASS:-both}"
# -noreset: without a window manager the server would reset each time its last client left, and a
# program connecting meanwhile could be refused.
screen="-screen 0 1280x1024x24 -noreset"

# One part of a pass (in a process of its own, which becomes the server's runner): its home and XDG folders (neither the test program nor the programs it starts
# write into the user's), its server numbered from its own base (so that parts and passes can run
# side by side), its output in a file of its own.
run_part() {
  local kind=$1 index=$2 base=$3
  shift 3
  local h="$home/$kind-$index"
  mkdir -p "$h/.config" "$h/.local/share" "$h/.cache" "$h/runtime"
  chmod 700 "$h/runtime"
  export HOME="$h" XDG_CONFIG_HOME="$h/.config" XDG_DATA_HOME="$h/.local/share" \
    XDG_CACHE_HOME="$h/.cache" XDG_RUNTIME_DIR="$h/runtime"
  if [ "$shards" -gt 1 ]; then
    export GTEST_TOTAL_SHARDS="$shards" GTEST_SHARD_INDEX="$index"
  fi
  if [ "$kind" = bare ]; then
    exec xvfb-run -a -n "$base" -s "$screen" "$prog" "$@" > "$h.out" 2>&1
  fi
  # The tests begin once openbox manages the screen (it has set its check window on the root).
  exec xvfb-run -a -n "$base" -s "$screen" sh -c '
    openbox --sm-disable >/dev/null 2>&1 & wm=$!
    until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do
      kill -0 $wm 2>/dev/null || { echo "openbox did not start"; exit 1; }
      sleep 0.05
    done
    "$@"; r=$?; kill $wm; wait $wm; exit $r' x11-tests "$prog" "$@" > "$h.out" 2>&1
}

# Runs a pass's parts side by side and prints each part's output once it is over, in order.
run_pass() {
  local kind=$1 base=$2 status=0 i
  shift 2
  local started=$SECONDS
  parts=()
  for ((i = 0; i < shards; ++i)); do
    run_part "$kind" "$i" $((base + 8 * i)) "$@" &
    parts+=($!)
  done
  for ((i = 0; i < shards; ++i)); do
    wait "${parts[$i]}" || status=1
    [ "$shards" -gt 1 ] && echo "== part $((i + 1)) of $shards"
    cat "$home/$kind-$i.out"
  done
  parts=()
  echo "== $kind pass: $((SECONDS - started)) s"
  return $status
}

status=0
if [ "$pass" != openbox ]; then
  echo "== bare X server"
  run_pass bare 120 "$@" || status=1
fi
if [ "$pass" != bare ]; then
  if command -v openbox >/dev/null; then
    echo "== under openbox"
    run_pass openbox 170 "$@" || status=1
  else
    echo "openbox missing: the window-manager pass is skipped"
  fi
fi
if [ -s "$X11_FAILURES" ]; then
  echo "== failed X tests (${pass} passes)"
  cat "$X11_FAILURES"
fi
exit $status
