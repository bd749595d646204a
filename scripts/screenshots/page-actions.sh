# The "page-actions" screenshots of scripts/screenshot.sh (sourced by it; runs nothing by itself).
# Starts the release program under a virtual X server, makes a new project, inserts three photos
# with File > Insert and drags them apart, selects them with Edit > Select All, aligns their
# centres vertically and then spreads them horizontally with Object > Align..., turns them with
# Object > Rotate > 90° Right and duplicates them with Edit > Duplicate, saving a screenshot of the
# task window after each step: scripts/screenshot.sh page-actions [OUTDIR] (default
# build/screenshots) gives inserted.png, before-align.png, aligned.png, spread.png, turned.png and
# duplicated.png. Needs what scripts/screenshot.sh needs.

prepare() {
  out=$(realpath -m "${1:-build/screenshots}")
  local photos
  photos=$(mktemp -d)
  trap "rm -rf '$photos'" EXIT
  gm convert -size 300x200 xc:'#d03030' "$photos/red.jpg"
  gm convert -size 200x300 xc:'#3050d0' "$photos/blue.jpg"
  gm convert -size 240x240 xc:'#30a040' "$photos/green.jpg"
  extra=("$photos")
}

# Inside the virtual X server, with scripts/x11-program.sh sourced and program and out set.
inside() {
  photos=$1
  start_program "$program"
  grab() { xwd -silent -id "$wid" | gm convert xwd:- "png:$out/$1"; }
  # Opens a menu of the project window's bar (its title at x) and takes the item by its mnemonic.
  menu() { xdotool mousemove --window "$wid" "$1" 51 click 1; sleep 1; shift; for k in "$@"; do xdotool key "$k"; sleep 0.5; done; sleep 1.5; }
  # File > New, then OK in the canvas set-up dialog.
  xdotool mousemove --window "$wid" 20 8 click 1; sleep 1
  xdotool key Down; sleep 0.3; xdotool key Return; sleep 2
  dialog=$(xdotool search --name 'Set Up Canvas|New' | head -1)
  xdotool mousemove --window "$dialog" 55 238 click 1; sleep 2
  menu 24 i
  xdotool type --delay 20 "\"$photos/red.jpg\" \"$photos/blue.jpg\" \"$photos/green.jpg\""; sleep 0.5
  xdotool key Return; sleep 3
  grab inserted.png
  # Apart: a click on the empty page, then each photo dragged by its middle (the topmost first).
  drag() {
    xdotool mousemove --window "$wid" "$1" "$2" mousedown 1; sleep 0.3
    xdotool mousemove --window "$wid" $((($1 + $3) / 2)) $((($2 + $4) / 2)); sleep 0.3
    xdotool mousemove --window "$wid" "$3" "$4"; sleep 0.3; xdotool mouseup 1; sleep 1
  }
  xdotool mousemove --window "$wid" 650 620 click 1; sleep 1
  drag 515 395 420 220
  drag 515 395 610 540
  drag 515 395 470 420
  xdotool mousemove --window "$wid" 650 620 click 1; sleep 1
  grab before-align.png
  menu 60 a
  # The Alignment dialog: its vertical centre button, or its horizontal spread and vertical none
  # buttons, then OK.
  align() {
    menu 106 a
    local dialog
    dialog=$(xdotool search --name '^Alignment' | head -1)
    for at in "$@"; do xdotool mousemove --window "$dialog" ${at/,/ } click 1; sleep 0.5; done
    xdotool mousemove --window "$dialog" 406 234 click 1; sleep 2
  }
  align 273,151
  grab aligned.png
  align 432,151 379,54
  grab spread.png
  menu 106 r Return
  grab turned.png
  menu 60 d
  grab duplicated.png
  kill "$pid"
  wait "$pid" 2>/dev/null || true
}
