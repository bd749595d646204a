#!/usr/bin/env bash
# Installs what is missing, makes a release build and starts Tessaly.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
tessaly_install_deps

build=build/release
cmake -G Ninja -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTESSALY_TESTS=OFF -DTESSALY_BENCH=OFF
cmake --build "$build" --parallel "$(nproc)" --target tessaly
exec "$build/tessaly" "$@"
