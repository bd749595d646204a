# The "project" screenshots of scripts/screenshot.sh (sourced by it; runs nothing by itself).
# Starts the release program under a virtual X server, makes a new project (File > New, OK in the
# canvas set-up), zooms it to 200 %, makes a second one and tiles them, saving a screenshot of the
# task window after each step: scripts/screenshot.sh project [OUTDIR] (default build/screenshots)
# gives empty-page.png, zoomed.png and tiled.png. Needs what scripts/screenshot.sh needs.

prepare() {
  out=$(realpath -m "${1:-build/screenshots}")
  extra=()
}

# Inside the virtual X server, with scripts/x11-program.sh sourced and program and out set.
inside() {
  start_program "$program"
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
}
