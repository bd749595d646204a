#!/usr/bin/env bash
# Runs a command with N busy processes beside it, to try it on a loaded machine; with --cpus LIST the
# command and the busy processes are all held to those processors (taskset's list, e.g. 0,1):
#   scripts/under-load.sh 16 ./test.sh
#   scripts/under-load.sh --cpus 0,1 4 ./test.sh
# The busy processes end with the command; the command's exit status is the script's.
set -u
cpus=
if [ "${1:-}" = --cpus ]; then
  cpus="${2:-}"
  [ -n "$cpus" ] || { echo "--cpus takes a list of processors"; exit 2; }
  shift 2
fi
load="${1:-}"
case "$load" in ''|*[!0-9]*) echo "usage: under-load.sh [--cpus LIST] N command..."; exit 2 ;; esac
shift
[ $# -gt 0 ] || { echo "usage: under-load.sh [--cpus LIST] N command..."; exit 2; }
if [ -n "$cpus" ]; then
  command -v taskset >/dev/null || { echo "taskset missing"; exit 2; }
  # Pins this shell, so that the busy processes and the command inherit the list.
  taskset -pc "$cpus" $$ >/dev/null || exit 2
fi
busy=()
cmd=
trap 'for p in $cmd "${busy[@]}"; do kill "$p" 2>/dev/null; done; wait 2>/dev/null' EXIT
trap "exit 143" TERM
trap "exit 130" INT
for ((i = 0; i < load; ++i)); do
  # A process that only spins: it takes a processor whenever the scheduler gives it one.
  sh -c 'while :; do :; done' &
  busy+=($!)
done
echo "== ${#busy[@]} busy processes beside: $*${cpus:+ (processors $cpus)}"
"$@" &
cmd=$!
wait $cmd
status=$?
cmd=
exit $status
