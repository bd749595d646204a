# The "windows" screenshots of scripts/screenshot.sh (sourced by it; runs nothing by itself): every
# window of the list below, each in a PNG of its own named after its layout id and class (default
# build/screenshots/windows): each is opened from the layout tables (TESSALY_LAYOUT_PREVIEW) with the
# program's own view classes, then the real About box through the Help menu.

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

prepare() {
  out=$(realpath -m "${1:-build/screenshots/windows}")
  extra=("$windows")
  # Server numbers from 240 up: clear of the default ones other X runs on the machine start from.
  xvfb_args=(-n 240)
}

# Inside the virtual X server, with scripts/x11-program.sh sourced and program and out set.
inside() {
  windows=$1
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
  # The real About box: Help > About... (the menu's last item).
  (start_program "$program"
   drawn
   xdotool key --delay 100 alt+h; sleep 0.6; xdotool key Up Return
   grab "about-box"
   kill "$pid"; wait "$pid" 2>/dev/null || true)
  rm -rf "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"
}
