#!/usr/bin/env bash
# Starts the release program under a virtual X server, makes a new project (File > New, OK in the
# canvas set-up), zooms it to 200 %, makes a second one and tiles them, saving a screenshot of the
# task window after each step: scripts/project-screenshots.sh [OUTDIR] (default build/screenshots)
# gives empty-page.png, zoomed.png and tiled.png. Needs what scripts/screenshot.sh needs.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-build/screenshots}")
mkdir -p "$out"
program=build/release/tessaly
if [ ! -x "$program" ]; then
  cmake -G Ninja -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DTESSALY_TESTS=OFF -DTESSALY_BENCH=OFF
  cmake --build build/release --target tessaly
fi
xvfb-run -a -s "-screen 0 1024x768x24" bash -s "$program" "$out" <<'INNER'
set -euo pipefail
program=$1 out=$2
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
grab() { xwd -silent -id "$wid" | gm convert xwd:- "png:$out/$1"; }
# File > New, then OK in the canvas set-up dialog (its button at the dialog's bottom left).
new_project() {
  xdotool mousemove --window "$wid" "$1" "$2" click 1; sleep 1
  xdotool key Down; sleep 0.3; xdotool key Return; sleep 2
  dialog=$(xdotool search --name 'Set Up Canvas|New' | head -1)
  xdotool mousemove --window "$dialog" 55 238 click 1; sleep 2
}
new_project 20 8
grab empty-page.png
# The project window's View > Zoom > 200 %.
xdotool mousemove --window "$wid" 204 51 click 1; sleep 1
xdotool key Down Down Right; sleep 0.5; xdotool key Down Down Down Down Down Return; sleep 2
grab zoomed.png
# A second project from the project window's File menu, cascaded below the first; Window > Tile.
new_project 24 51
xdotool mousemove --window "$wid" 400 75 click 1; sleep 1
xdotool key Down Return; sleep 2
grab tiled.png
kill "$pid"
wait "$pid" 2>/dev/null || true
INNER
echo "$out"
