#!/usr/bin/env bash
# Screenshots of the program under a virtual X server.
#   scripts/screenshot.sh [OUT.png]
#     the task window with its File menu open (default build/screenshots/task-window.png);
#   scripts/screenshot.sh --windows [OUTDIR]
#     every window of the list below, each in a PNG of its own named after its layout id and class
#     (default build/screenshots/windows): each is opened from the layout tables
#     (TESSALY_LAYOUT_PREVIEW) with the program's own view classes, then the real About box through
#     the Help menu.
# Uses the release program (brought up to date first), or the program that TESSALY_PROGRAM names
# (e.g. build/test/tessaly). Needs xvfb, xdotool, x11-apps and graphicsmagick.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=task
if [ "${1:-}" = --windows ]; then
  mode=windows
  shift
  out=$(realpath -m "${1:-build/screenshots/windows}")
  mkdir -p "$out"
else
  out=$(realpath -m "${1:-build/screenshots/task-window.png}")
  mkdir -p "$(dirname "$out")"
fi
source scripts/x11-program.sh
if [ -n "${TESSALY_PROGRAM:-}" ]; then
  program=$(realpath "$TESSALY_PROGRAM")
else
  release_program
fi
missing=()
for tool in xvfb-run xdotool xwd gm; do command -v "$tool" >/dev/null || missing+=("$tool"); done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Missing: ${missing[*]} (apt-get install xvfb xdotool x11-apps graphicsmagick)" >&2
  exit 1
fi

if [ "$mode" = task ]; then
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
exit 0
fi

# The windows: layout id and name.
windows="
1807 TAboutBoxWin
1837 TTwainWin
1519 TVarnekPrvwWin
2671 TDoubleSidedPrintDialog
2743 PMSDDialog
2517 ZezudEzoEnter
2574 ZezudEzoBilling
2644 ZezudEzoQuality
2180 TVarnekConverterWin
2558 TShowBitmap
1100 TAlbumWin
1411 TBrightnessWin
2479 TSharpenBlurWin
1268 TextToolWin
1147 TTARNSearchWin
1646 TARNSearchDialog
1735 TTipWindow
1591 TSimpleSaveAsWin
1599 TSaveAsGifWin
1627 TSaveAsJpegWin
1746 TSaveAsNiftyWin
2394 TSaveAsLeadWin
1853 StartWindow
"
# Server numbers from 240 up: clear of the default ones other X runs on the machine start from.
xvfb-run -a -n 240 -s "-screen 0 1024x768x24" bash -s "$program" "$out" "$PWD/scripts/x11-program.sh" "$windows" <<'INNER'
set -euo pipefail
program=$1 out=$2 windows=$4
source "$3"
export XDG_CONFIG_HOME=$(mktemp -d) XDG_DATA_HOME=$(mktemp -d)
# The program's windows are drawn inside its task window (a top-level window of their own only
# where a window manager asks for one): the task window is grabbed once the window has been drawn.
# (A grab of the window by its id comes out black here: the screen is grabbed and cut to the window.)
# The program's start-up (the scanner search among it) can take many seconds on a busy machine: the
# grab waits until the window has been drawn (not all black), at most 90 s, then a moment more for
# the window inside it.
shoot() {
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  xwd -root -silent | gm convert xwd:- -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" "png:$1"
}
drawn() {
  for _ in $(seq 90); do
    shoot "$runtime/drawn.png"
    gm convert "$runtime/drawn.png" -scale '1x1!' -depth 8 txt:- | grep -q '#000000' || return 0
    sleep 1
  done
}
grab() { drawn; sleep 2; shoot "$out/$1.png"; echo "$out/$1.png"; }
while read -r id name; do
  [ -n "$id" ] || continue
  (export TESSALY_LAYOUT_PREVIEW=$id
   start_program "$program"
   grab "$id-$name"
   kill "$pid"; wait "$pid" 2>/dev/null || true)
done <<< "$windows"
# The real About box: Help > About... (the menu's last item). It is a top-level window of its own,
# which a grab of the screen shows black: it is grabbed by itself once it is on the screen.
(start_program "$program"
 drawn
 xdotool key --delay 100 alt+h; sleep 0.6; xdotool key Up Return
 about=
 for _ in $(seq 100); do
   about=$(xdotool search --onlyvisible --name '^About' 2>/dev/null | head -1) && [ -n "$about" ] && break
   sleep 0.2
 done
 [ -n "$about" ] || { echo "the About box did not appear" >&2; exit 1; }
 sleep 2
 xwd -silent -id "$about" | gm convert xwd:- "png:$out/about-box.png"
 echo "$out/about-box.png"
 kill "$pid"; wait "$pid" 2>/dev/null || true)
rm -rf "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"
INNER
echo "$out"
