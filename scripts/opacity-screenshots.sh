#!/usr/bin/env bash
# Starts the release program under a virtual X server with a photo given on the command line (a
# new project whose page the photo fills), selects the photo with a click, then lowers its opacity
# with the "-" key five times, saving a screenshot of the task window before and after:
# scripts/opacity-screenshots.sh [OUTDIR] (default build/screenshots) gives opacity-before.png and
# opacity-after.png. Needs what scripts/screenshot.sh needs.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-build/screenshots}")
mkdir -p "$out"
source scripts/x11-program.sh
release_program
photo="$out/opacity-photo.jpg"
gm convert -size 480x320 gradient:'#d03020'-'#2040c0' -swirl 90 "$photo"
xvfb-run -a -s "-screen 0 1024x768x24" bash -s "$program" "$out" "$PWD/scripts/x11-program.sh" "$photo" <<'INNER'
set -euo pipefail
program=$1 out=$2 photo=$4
source "$3"
start_program "$program" "$photo"
sleep 3
xdotool windowactivate --sync "$wid" 2>/dev/null || xdotool windowfocus "$wid" || true
grab() { xwd -silent -id "$wid" | gm convert xwd:- "png:$out/$1"; }
# The project window fills the task window; a click on the page's middle selects the photo.
eval "$(xdotool getwindowgeometry --shell "$wid")"
xdotool mousemove --window "$wid" $((WIDTH / 2)) $((HEIGHT / 2 + 40)) click 1; sleep 1
grab opacity-before.png
for _ in 1 2 3 4 5; do xdotool key minus; sleep 0.3; done
sleep 1
grab opacity-after.png
kill "$pid"
wait "$pid" 2>/dev/null || true
INNER
echo "$out"
