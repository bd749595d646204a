#!/usr/bin/env bash
# Builds one libFuzzer target and runs it: fuzz/run.sh NAME SECONDS [extra libFuzzer flags]
set -euo pipefail
name=${1:?usage: fuzz/run.sh NAME SECONDS}
secs=${2:?usage: fuzz/run.sh NAME SECONDS}
shift 2
source "$(dirname "$0")/common.sh"
fuzz_configure
cmake --build "$fuzz_build" --target "fuzz_$name"
corpus="$fuzz_build/corpus/$name"
mkdir -p "$corpus"
mapfile -t seeds < <(fuzz_inputs "$name")
export QT_QPA_PLATFORM=offscreen
exec "$fuzz_build/fuzz/fuzz_$name" -max_total_time="$secs" -rss_limit_mb=2048 -timeout=10 "$@" "$corpus" "${seeds[@]}"
