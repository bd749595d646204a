#!/usr/bin/env bash
# Builds the benchmarks (Release, in build/release beside the program) and runs the named ones:
#   scripts/bench.sh                  builds every benchmark
#   scripts/bench.sh NAME [ARGS...]   builds bench_NAME and runs it with ARGS
# They are not part of ./test.sh. The outside libraries they compare with (libvips, giflib, SQLite)
# are installed first.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
tessaly_install_deps
tessaly_install_deps bench

build=build/release
cmake -G Ninja -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTESSALY_TESTS=OFF -DTESSALY_BENCH=ON >/dev/null
jobs=${TESSALY_BENCH_JOBS:-$(nproc)}
if [ $# -eq 0 ]; then
  mapfile -t names < <(ls -1 bench/*.cpp | sed 's|^bench/||; s|\.cpp$||')
  cmake --build "$build" --parallel "$jobs" --target "${names[@]/#/bench_}"
  exit 0
fi
name=$1
shift
cmake --build "$build" --parallel "$jobs" --target "bench_$name"
exec "$build/bench/bench_$name" "$@"
