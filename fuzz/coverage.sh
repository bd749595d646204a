#!/usr/bin/env bash
# Builds every fuzz target and runs each once over its seeds and saved findings (no fuzzing),
# reports the edges each covers and fails when one covers fewer than the floor on its
# "// coverage floor: N" line, so that a target that returns before reaching its reader is caught.
# fuzz/coverage.sh [NAME ...]   (all targets without names)
set -euo pipefail
source "$(dirname "$0")/common.sh"
fuzz_configure
if [ $# -gt 0 ]; then
  names=("$@")
else
  mapfile -t names < <(cd "$fuzz_here" && ls -1 *.cpp | sed 's/\.cpp$//')
fi
cmake --build "$fuzz_build" --parallel "${FUZZ_JOBS:-$(nproc)}" --target "${names[@]/#/fuzz_}"

export QT_QPA_PLATFORM=offscreen
empty=$(mktemp -d)
trap 'rm -rf "$empty"' EXIT
failed=0
printf '%-28s %8s %8s\n' target edges floor
for n in "${names[@]}"; do
  mapfile -t inputs < <(fuzz_inputs "$n")
  [ ${#inputs[@]} -eq 0 ] && inputs=("$empty")
  log=$("$fuzz_build/fuzz/fuzz_$n" -runs=0 -rss_limit_mb=2048 -timeout=60 "${inputs[@]}" 2>&1) || {
    grep -q "no interesting inputs" <<<"$log" || { printf '%s\n' "$log" | tail -20; echo "$n: crashed on an input"; failed=1; continue; }
  }
  edges=$(grep -o 'INITED cov: [0-9]*' <<<"$log" | grep -o '[0-9]*$' | tail -1)
  edges=${edges:-0}
  floor=$(sed -n 's|^// coverage floor: *\([0-9]*\).*|\1|p' "$fuzz_here/$n.cpp" | head -1)
  status=
  if [ -z "$floor" ]; then
    status="  (no floor recorded)"
    floor=-
  elif [ "$edges" -lt "$floor" ]; then
    status="  BELOW THE FLOOR"
    failed=1
  fi
  printf '%-28s %8s %8s%s\n' "$n" "$edges" "$floor" "$status"
done
exit $failed
