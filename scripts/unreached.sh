#!/usr/bin/env bash
# Lists the classes of src/, platform/ and the generated layout bindings, their member functions,
# and the free functions of those folders, that have no code in the program: a Release link of
# tessaly with every function and datum in its own section and unused sections collected
# (--gc-sections; its --print-gc-sections report kept in the build folder), then the out-of-line
# functions the collector took out against the program's kept symbols. A class none of whose
# functions is kept is listed whole; otherwise each missing member by name; a free function by its
# name, C++ or C linkage alike (the toolkit's xvt_* calls are read as their sections name them). Fails on an entry that unreached/intended.txt does not give with its reason.
#   scripts/unreached.sh              build in build/unreached, list, check against the list
#   scripts/unreached.sh --quick [B]  no build of its own: the programs built in B (build/test), the
#                                     functions their objects define and nothing in them refers to
#                                     (a function called only by unreached ones passes here); ctest's
#                                     unreached_quick
#   TESSALY_UNREACHED_JOBS=N          build parallelism (4)
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = --quick ]; then
  build=$(realpath "${2:-build/test}")
  out="$build/unreached-quick"
  mkdir -p "$out"
  # The objects and archives the two programs are linked from.
  objects=$( (cd "$build" && ninja -t commands tessaly tessaly-filter | grep -E -- ' -o tessaly(-filter)? ') |
    tr ' ' '\n' | grep -E '\.(o|a)$' | sort -u | sed "s|^|$build/|")
  [ -n "$objects" ] || { echo "no link of tessaly in $build" >&2; exit 2; }
  for o in $objects; do
    [ -f "$o" ] || { echo "not built: $o" >&2; exit 2; }
  done
  # shellcheck disable=SC2086
  nm --defined-only $objects 2>/dev/null | awk '$2 ~ /^[TW]$/ {print $3}' | sort -u >"$out/defined.txt"
  # shellcheck disable=SC2086
  nm --defined-only $objects 2>/dev/null | awk '$2 ~ /^[Ww]$/ {print $3}' | sort -u >"$out/weak-symbols.txt"
  # Every symbol a relocation names, but in the debugging and unwinding tables.
  # shellcheck disable=SC2086
  objdump -rw $objects 2>/dev/null | awk '
    /^RELOCATION RECORDS FOR/ { skip = ($4 ~ /debug|eh_frame/); next }
    !skip && NF >= 3 && $1 ~ /^[0-9a-f]+$/ { t = $3; sub(/[-+]0x[0-9a-f]+$/, "", t); print t }' |
    sort -u >"$out/referenced.txt"
  comm -12 "$out/defined.txt" "$out/referenced.txt" >"$out/kept-symbols.txt"
  comm -23 "$out/defined.txt" "$out/referenced.txt" | grep -vx main >"$out/unreferenced.txt" || true
  exec python3 scripts/unreached/report.py --removed "$out/unreferenced.txt" --kept "$out/kept-symbols.txt" \
    --weak "$out/weak-symbols.txt" --intended scripts/unreached/intended.txt src platform "$build/generated"
fi
build=build/unreached
jobs=${TESSALY_UNREACHED_JOBS:-4}
sections="-ffunction-sections -fdata-sections"
# No inlining: a function whose every call was inlined would look unreached.
release="-O1 -fno-inline -DNDEBUG"
cmake -G Ninja -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTESSALY_TESTS=OFF -DTESSALY_BENCH=OFF \
  -DCMAKE_C_FLAGS="$sections" -DCMAKE_CXX_FLAGS="$sections" \
  -DCMAKE_C_FLAGS_RELEASE="$release" -DCMAKE_CXX_FLAGS_RELEASE="$release" \
  -DCMAKE_EXE_LINKER_FLAGS="-Wl,--gc-sections" >/dev/null
nice cmake --build "$build" --parallel "$jobs" --target tessaly tessaly-filter >/dev/null
# The program's link once more, with the collector's report.
link=$(cd "$build" && ninja -t commands tessaly | tail -n 1 | sed 's/^: && //; s/ && :$//')
(cd "$build" && eval "$link -Wl,--print-gc-sections") >"$build/gc-sections.txt" 2>&1
# The program is tessaly and the filter process it starts (linked the same way).
nm --defined-only "$build/tessaly" "$build/tessaly-filter" | awk '$2 ~ /^[TtWw]$/ {print $3}' | sort -u \
  >"$build/kept-symbols.txt"
# Inline functions and template instances are weak: only the out-of-line functions of the sources count.
nm --defined-only "$build/libtessaly_core.a" 2>/dev/null | awk '$2 ~ /^[Ww]$/ {print $3}' | sort -u >"$build/weak-symbols.txt"
exec python3 scripts/unreached/report.py --gc "$build/gc-sections.txt" --kept "$build/kept-symbols.txt" \
  --weak "$build/weak-symbols.txt" \
  --intended scripts/unreached/intended.txt src platform "$build/generated"
