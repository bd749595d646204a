#!/usr/bin/env bash
# Starts the release program under a virtual X server, opens the task window's File menu and saves
# a screenshot: scripts/screenshot.sh [OUT.png] (default build/screenshots/task-window.png).
# Needs a release build (./run.sh makes one) and xvfb, xdotool, x11-apps and graphicsmagick.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-build/screenshots/task-window.png}")
mkdir -p "$(dirname "$out")"
program=build/release/tessaly
if [ ! -x "$program" ]; then
  cmake -G Ninja -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DTESSALY_TESTS=OFF -DTESSALY_BENCH=OFF
  cmake --build build/release --target tessaly
fi
missing=()
for tool in xvfb-run xdotool xwd gm; do command -v "$tool" >/dev/null || missing+=("$tool"); done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Missing: ${missing[*]} (apt-get install xvfb xdotool x11-apps graphicsmagick)" >&2
  exit 1
fi

xvfb-run -a -s "-screen 0 1024x768x24" bash -s "$program" "$out" <<'INNER'
set -euo pipefail
program=$1 out=$2
# A runtime folder of its own, so that a copy already running elsewhere does not take the start.
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
XDG_RUNTIME_DIR=$runtime "$program" -N &
pid=$!
wid=
for _ in $(seq 100); do
  wid=$(xdotool search --name '^Tessaly' 2>/dev/null | head -1) && [ -n "$wid" ] && break
  sleep 0.1
done
[ -n "$wid" ] || { echo "the task window did not appear" >&2; kill "$pid"; exit 1; }
sleep 1
xdotool windowactivate --sync "$wid" 2>/dev/null || xdotool windowfocus "$wid" || true
# There is no window manager: the File menu is opened with a click on its title in the menu bar.
xdotool mousemove --window "$wid" 20 8 click 1
sleep 1
xwd -root -silent | gm convert xwd:- "png:$out"
# A grab of the root window shows the menu's own window black (it has a visual of its own):
# each of the program's other top-level windows is grabbed by itself and laid over it.
main=$(printf '0x%x' "$wid")
xwininfo -root -tree | awk '/\("tessaly"/ {print $1, $(NF-1)}' | while read -r id geometry; do
  [ "$((id))" -eq "$((main))" ] && continue
  offset=${geometry#*x}; offset=${offset#*[+-]}
  x=${offset%%[+-]*}; y=${offset#*[+-]}
  xwd -silent -id "$id" | gm convert xwd:- "png:$runtime/part.png"
  gm composite -geometry "+$x+$y" "$runtime/part.png" "$out" "$out"
done
kill "$pid"
wait "$pid" 2>/dev/null || true
INNER
echo "$out"
