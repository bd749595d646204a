#!/usr/bin/env bash
# Installs what is missing, builds with the sanitizers and runs every test (the fuzz targets'
# entry points over their seeds and saved findings among them). With TESSALY_COVERAGE=1 it then
# checks that each fuzz target still reaches as much of its reader as its seeds did
# (fuzz/coverage.sh, a second build with clang; CI runs it on a schedule: .ci/scheduled).
# The benchmarks are compiled (not run), so that one that no longer builds fails the run; scripts/bench.sh
# builds them for running.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
tessaly_install_deps
tessaly_install_deps bench

build=build/test
cmake -G Ninja -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
  -DTESSALY_SANITIZE=ON -DTESSALY_TESTS=ON -DTESSALY_BENCH=ON
cmake --build "$build" --parallel "$(nproc)"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1"
# Thread-local storage is not scanned for pointers: this compiler's leak checker takes a block of
# dynamic thread-local storage that lies 16 bytes into a page for an older C library's layout, reads
# a size and place before it, and dies at exit (now and then, as the allocations fall).
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0:use_tls=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Two entries more than processors: the two X passes spend most of their time waiting for the
# program they drive, and would otherwise hold two of the places the other tests run in.
ctest --test-dir "$build" --output-on-failure --parallel "$(($(nproc) + 2))" --timeout 600
if [ "${TESSALY_COVERAGE:-0}" = 1 ]; then
  fuzz/coverage.sh
fi
