# The "cutout" screenshots of scripts/screenshot.sh (sourced by it; runs nothing by itself).
# A photo cut out with the edge-following tool and lying over another, as the program shows it:
# the test program of the editing tools makes the project (TESSALY_CUTOUT_SHOWCASE), then the
# release program opens it under a virtual X server (File > Open) and the window is grabbed:
# scripts/screenshot.sh cutout [OUTDIR] (default build/screenshots) gives cutout.png, then
# cutout-group.png (the photo selected, the cutout tools' group open) and cutout-edit.png (the
# edit-cutout tool showing the outline's anchors).
# Needs build/test/tests/test_tools_edit and what scripts/screenshot.sh needs.

prepare() {
  out=$(realpath -m "${1:-build/screenshots}")
  project=$(mktemp -d)
  trap 'rm -rf "$project"' EXIT
  TESSALY_CUTOUT_SHOWCASE=$project QT_QPA_PLATFORM=offscreen LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0" \
    build/test/tests/test_tools_edit --gtest_filter='*ShowcaseProject' >/dev/null
  [ -f "$project/cutout.voxa" ] || { echo "the project was not made" >&2; exit 1; }
  extra=("$project/cutout.voxa")
}

# Inside the virtual X server, with scripts/x11-program.sh sourced and program and out set.
inside() {
  file=$1
  start_program "$program"
  # File > Open..., the path typed into the file dialog.
  xdotool mousemove --window "$wid" 20 8 click 1; sleep 1
  xdotool key Down Down Return; sleep 2
  xdotool type --delay 20 "$file"; sleep 0.5
  xdotool key Return; sleep 3
  xwd -silent -id "$wid" | gm convert xwd:- "png:$out/cutout.png"
  # The cut-out photo selected, and the cutout tools' group opened from its frame in the palette.
  xdotool mousemove --window "$wid" 488 280 click 1; sleep 1
  xdotool mousemove --window "$wid" 24 403 mousedown 1; sleep 1
  xwd -root -silent | gm convert xwd:- "png:$out/cutout-group.png"
  # Released over the group's last button, the edit-cutout tool: the outline with its anchors.
  xdotool mousemove --window "$wid" 302 422; sleep 0.5
  xdotool mouseup 1; sleep 1
  xdotool mousemove --window "$wid" 700 600; sleep 1
  xwd -silent -id "$wid" | gm convert xwd:- "png:$out/cutout-edit.png"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
}
