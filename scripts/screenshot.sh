#!/usr/bin/env bash
# Starts the release program under a virtual X server, opens the task window's File menu and saves
# a screenshot: scripts/screenshot.sh [OUT.png] (default build/screenshots/task-window.png).
# Needs a release build (./run.sh makes one) and xvfb, xdotool, x11-apps and graphicsmagick.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-build/screenshots/task-window.png}")
mkdir -p "$(dirname "$out")"
source scripts/x11-program.sh
release_program
missing=()
for tool in xvfb-run xdotool xwd gm; do command -v "$tool" >/dev/null || missing+=("$tool"); done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Missing: ${missing[*]} (apt-get install xvfb xdotool x11-apps graphicsmagick)" >&2
  exit 1
fi

xvfb-run -a -s "-screen 0 1024x768x24" bash -s "$program" "$out" "$PWD/scripts/x11-program.sh" <<'INNER'
set -euo pipefail
program=$1 out=$2
source "$3"
start_program "$program"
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
