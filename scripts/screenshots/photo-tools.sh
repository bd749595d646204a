# The "photo-tools" screenshots of scripts/screenshot.sh (sourced by it; runs nothing by itself).
# Starts the release program under a virtual X server on a photo (it opens in a new project, the
# photo selected), runs each tool of the Photo menu (brightness and contrast, restore colour,
# variations, sharpen and blur) moving its slider or clicking a variation, confirms it with OK,
# then undoes the four steps from the Edit menu, saving a screenshot after each step:
# scripts/screenshot.sh photo-tools PHOTO [OUTDIR] (default build/screenshots/photo-tools) gives
# before.png, tool1..4.png (the tool windows), after1..4.png and undone.png; the script ends with an
# error when undone.png differs from before.png. Needs what scripts/screenshot.sh needs.

prepare() {
  local photo
  photo=$(realpath "${1:?a photo file}")
  out=$(realpath -m "${2:-build/screenshots/photo-tools}")
  extra=("$photo")
}

finish() {
  gm compare -metric mae "$out/before.png" "$out/undone.png" | grep -q 'Total: 0.0000000000' ||
    { echo "the photo after the four undos differs from the photo before" >&2; exit 1; }
}

# Inside the virtual X server, with scripts/x11-program.sh sourced and program and out set.
inside() {
  photo=$1
  export XDG_CONFIG_HOME=$(mktemp -d) XDG_DATA_HOME=$(mktemp -d)
  start_program "$program" "$photo"
  sleep 4
  shot() { xwd -root -silent | gm convert xwd:- "png:$out/$1"; }
  shot before.png
  # The project window's Photo menu (its title at 178, 91 of the screen), item by item.
  for item in 1 2 3 4; do
    xdotool mousemove 178 91 click 1; sleep 1
    for _ in $(seq $item); do xdotool key Down; sleep 0.2; done
    xdotool key Return; sleep 3
    tw=$(xdotool search --name 'Brightness/Contrast|Increase/Decrease Color|Change Color|Sharpen/Blur' | tail -1)
    eval "$(xdotool getwindowgeometry --shell "$tw")"
    case $item in
      1) for _ in 1 2 3; do xdotool mousemove $((X + 400)) $((Y + 274)) click 1; sleep 0.3; done ;;  # brightness +30
      2) for _ in 1 2; do xdotool mousemove $((X + 398)) $((Y + 310)) click 1; sleep 0.3; done ;;  # colour 70
      3) xdotool mousemove $((X + 170)) $((Y + 80)) click 1; sleep 1 ;;                            # More Green
      4) for _ in 1 2 3 4; do xdotool mousemove $((X + 371)) $((Y + 305)) click 1; sleep 0.3; done ;;  # sharpen 8
    esac
    sleep 1
    xwd -silent -id "$tw" | gm convert xwd:- "png:$out/tool$item.png"
    if [ $item = 3 ]; then xdotool mousemove $((X + 434)) $((Y + 364)) click 1
    else xdotool mousemove $((X + 497)) $((Y + 349)) click 1; fi
    sleep 3
    shot after$item.png
  done
  # Edit > Undo four times.
  for _ in 1 2 3 4; do
    xdotool mousemove 80 91 click 1; sleep 1
    xdotool key Down Return; sleep 2
  done
  shot undone.png
  kill "$pid"
  wait "$pid" 2>/dev/null || true
}
