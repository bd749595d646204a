# The "opacity" screenshots of scripts/screenshot.sh (sourced by it; runs nothing by itself).
# Starts the release program under a virtual X server with a photo given on the command line (a
# new project whose page the photo fills), selects the photo with a click, then lowers its opacity
# with the "-" key five times, saving a screenshot of the task window before and after:
# scripts/screenshot.sh opacity [OUTDIR] (default build/screenshots) gives opacity-before.png and
# opacity-after.png. Needs what scripts/screenshot.sh needs.

prepare() {
  out=$(realpath -m "${1:-build/screenshots}")
  mkdir -p "$out"
  gm convert -size 480x320 gradient:'#d03020'-'#2040c0' -swirl 90 "$out/opacity-photo.jpg"
  extra=("$out/opacity-photo.jpg")
}

# Inside the virtual X server, with scripts/x11-program.sh sourced and program and out set.
inside() {
  photo=$1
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
}
