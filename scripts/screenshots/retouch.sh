# The "retouch" screenshots of scripts/screenshot.sh (sourced by it; runs nothing by itself).
# Starts the release program under a virtual X server on a face-like photo (two red pupils on skin,
# a blue square to clone away; made here with GraphicsMagick unless PHOTO is given; it opens in a
# new project, selected) and retouches it with the palette's photo tools, saving a screenshot after
# each step: scripts/screenshot.sh retouch [PHOTO] [OUTDIR] (default build/screenshots/retouch)
# gives before.png; redeye.png after a click of the red-eye tool on each pupil; cloning-open.png
# and cloning-window.png (Photo > Cloning...) with the blue square painted over from the skin beside
# it, clone.png after OK; shadow-window.png with the shadow dragged down and right, shadow.png after
# OK. Needs what scripts/screenshot.sh needs. The coordinates are those of the window on a 1024 x 768 screen without window manager.

prepare() {
  local photo
  out=$(realpath -m "${2:-build/screenshots/retouch}")
  mkdir -p "$out"
  if [ -n "${1:-}" ]; then
    photo=$(realpath "$1")
  else
    photo=$out/face.jpg
    gm convert -size 480x360 xc:'#d8a486' -operator All Noise-Gaussian 6% \
      -fill '#f2f2f2' -draw 'ellipse 150,150 48,26 0,360' -draw 'ellipse 330,150 48,26 0,360' \
      -fill '#5a3a20' -draw 'circle 150,150 172,150' -draw 'circle 330,150 352,150' \
      -fill '#d42a22' -draw 'circle 150,150 162,150' -draw 'circle 330,150 342,150' \
      -fill '#3060c0' -draw 'rectangle 380,260 420,300' -quality 95 "$photo"
  fi
  extra=("$photo")
}

# Inside the virtual X server, with scripts/x11-program.sh sourced and program and out set.
inside() {
  photo=$1
  export XDG_CONFIG_HOME=$(mktemp -d) XDG_DATA_HOME=$(mktemp -d)
  start_program "$program" "$photo"
  sleep 4
  shot() { xwd -root -silent | gm convert xwd:- "png:$out/$1"; }
  window_shot() { xwd -silent -id "$1" | gm convert xwd:- "png:$out/$2"; }
  # The photo fills the work area: photo pixel (x, y) lies at screen (181 + 1.4729 x, 170 + 1.4729 y).
  px() { echo $((181 + $1 * 14729 / 10000)); }
  py() { echo $((170 + $1 * 14729 / 10000)); }
  # The palette's photo-tool group: pressed on its frame it pops out, the tool is the button released on.
  tool() {
    xdotool mousemove 38 463 mousedown 1; sleep 1
    xdotool mousemove "$1" 481; sleep 0.5
    xdotool mouseup 1; sleep 2
  }
  wait_window() {
    for _ in $(seq 50); do
      tw=$(xdotool search --name "$1" 2>/dev/null | tail -1) && [ -n "$tw" ] && break
      sleep 0.2
    done
    [ -n "$tw" ] || { echo "no window $1" >&2; kill "$pid"; exit 1; }
    sleep 2
    eval "$(xdotool getwindowgeometry --shell "$tw")"
  }
  shot before.png

  # Red-eye: one click on each pupil.
  tool 57
  for x in 150 330; do xdotool mousemove "$(px $x)" "$(py 150)" click 1; sleep 2; done
  shot redeye.png

  # Cloning: the source point on the skin left of the square (the source cursor's centre lies 16
  # pixels right of and below its hot spot) 100 pixels left of the first stroke's start, then strokes
  # over the square, back and forth, each copying from 100 pixels to its left.
  xdotool mousemove 178 91 click 1; sleep 1
  xdotool key l
  wait_window '^Cloning'
  # The photo fitted in the picture view (589 x 387 at 51, 53 of the window): 480 x 360 pixels at
  # 1.075, 36 pixels in from the left.
  vx() { echo $((X + 51 + 36 + $1 * 10750 / 10000)); }
  vy() { echo $((Y + 53 + $1 * 10750 / 10000)); }
  window_shot "$tw" cloning-open.png
  xdotool mousemove $(( $(vx 268) - 16 )) $(( $(vy 262) - 16 )) click 1; sleep 1
  for y in 262 272 282 292 300; do
    for pass in 1 2 3 4 5 6; do
      xdotool mousemove "$(vx 368)" "$(vy "$y")" mousedown 1
      for x in 380 392 404 416 428 436; do xdotool mousemove "$(vx "$x")" "$(vy "$y")"; sleep 0.03; done
      xdotool mouseup 1; sleep 0.1
    done
  done
  sleep 1
  window_shot "$tw" cloning-window.png
  xdotool mousemove $((X + 603)) $((Y + 460)) click 1; sleep 3
  shot clone.png

  # Shadow: the photo made smaller first with the Selection tool (its lower right handle dragged in:
  # the page is the photo's size), then the sample's shadow dragged down and to the right, OK.
  xdotool mousemove 44 164 click 1; sleep 1
  xdotool mousemove 888 700 mousedown 1
  for d in 30 60 90 120; do xdotool mousemove $((888 - d * 4 / 3)) $((700 - d)); sleep 0.1; done
  xdotool mouseup 1; sleep 2
  tool 132
  wait_window '^Shadow'
  xdotool mousemove $((X + 114)) $((Y + 167)) mousedown 1
  for d in 5 10 15 20 25; do xdotool mousemove $((X + 114 + d)) $((Y + 167 + d)); sleep 0.1; done
  xdotool mouseup 1; sleep 1
  window_shot "$tw" shadow-window.png
  xdotool mousemove $((X + 421)) $((Y + 25)) click 1; sleep 3
  xdotool mousemove 950 600 click 1; sleep 2
  shot shadow.png
  kill "$pid"
  wait "$pid" 2>/dev/null || true
}
