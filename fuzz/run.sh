#!/usr/bin/env bash
# Builds one libFuzzer target and runs it: fuzz/run.sh NAME SECONDS [extra libFuzzer flags]
set -euo pipefail
name=${1:?usage: fuzz/run.sh NAME SECONDS}
secs=${2:?usage: fuzz/run.sh NAME SECONDS}
shift 2
here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
build="$top/build/fuzz"
if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -G Ninja -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTESSALY_FUZZ=ON -DTESSALY_TESTS=OFF -DTESSALY_BENCH=OFF
fi
cmake --build "$build" --target "fuzz_$name"
corpus="$build/corpus/$name"
mkdir -p "$corpus"
seeds=()
[ -d "$here/corpus/$name" ] && seeds=("$here/corpus/$name")
export QT_QPA_PLATFORM=offscreen
exec "$build/fuzz/fuzz_$name" -max_total_time="$secs" -rss_limit_mb=2048 -timeout=10 "$@" "$corpus" "${seeds[@]}"
