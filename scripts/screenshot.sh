#!/usr/bin/env bash
# Screenshots of the program under a virtual X server, one kind a verb:
#   scripts/screenshot.sh [task] [OUT.png]      the task window with its File menu open
#   scripts/screenshot.sh windows [OUTDIR]      every dialog and tool window, one PNG each (also --windows)
#   scripts/screenshot.sh project [OUTDIR]      a new project, zoomed, and two tiled
#   scripts/screenshot.sh cutout [OUTDIR]       a photo cut out over another photo
#   scripts/screenshot.sh opacity [OUTDIR]      a page before and after its opacity is lowered
#   scripts/screenshot.sh page-actions [OUTDIR] photos aligned, turned and duplicated
#   scripts/screenshot.sh photo-tools PHOTO [OUTDIR]  each photo tool's window, then the steps undone
#   scripts/screenshot.sh retouch [PHOTO] [OUTDIR]    red eyes removed, an object cloned away, a shadow
# Each verb's steps are in scripts/screenshots/VERB.sh. Uses the release program (brought up to date
# first), or the program that TESSALY_PROGRAM names (e.g. build/test/tessaly). Needs xvfb, xdotool,
# x11-apps and graphicsmagick.
set -euo pipefail
cd "$(dirname "$0")/.."
verb=task
case "${1:-}" in
  --windows) verb=windows; shift ;;
  ""|/*|./*|*.png) ;;
  *) verb=$1; shift ;;
esac
steps=scripts/screenshots/$verb.sh
[ -f "$steps" ] || { sed -n '2,9p' "$0" | sed 's/^# //' >&2; exit 2; }
missing=()
for tool in xvfb-run xdotool xwd gm; do command -v "$tool" >/dev/null || missing+=("$tool"); done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Missing: ${missing[*]} (apt-get install xvfb xdotool x11-apps graphicsmagick)" >&2
  exit 1
fi
source scripts/x11-program.sh
source "$steps"
extra=()
xvfb_args=()
prepare "$@"
[[ "$out" == *.png ]] || mkdir -p "$out"
if [ -n "${TESSALY_PROGRAM:-}" ]; then
  program=$(realpath "$TESSALY_PROGRAM")
else
  release_program
fi
xvfb-run -a "${xvfb_args[@]}" -s "-screen 0 1024x768x24" bash -s "$program" "$out" "$PWD/scripts/x11-program.sh" \
  "$PWD/$steps" "${extra[@]}" <<'INNER'
set -euo pipefail
program=$1 out=$2
source "$3"
source "$4"
shift 4
inside "$@"
INNER
if declare -F finish >/dev/null; then finish; fi
echo "$out"
