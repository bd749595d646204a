# The "task" screenshot of scripts/screenshot.sh (sourced by it; runs nothing by itself): the task
# window with its File menu open (default build/screenshots/task-window.png).

prepare() {
  out=$(realpath -m "${1:-build/screenshots/task-window.png}")
  mkdir -p "$(dirname "$out")"
  extra=()
}

# Inside the virtual X server, with scripts/x11-program.sh sourced and program and out set.
inside() {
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
}
