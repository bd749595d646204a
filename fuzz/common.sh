# Shared by the fuzz scripts: the clang build of the fuzz targets in build/fuzz.
fuzz_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
fuzz_top=$(dirname "$fuzz_here")
fuzz_build="$fuzz_top/build/fuzz"

fuzz_configure() {
  if [ ! -f "$fuzz_build/build.ninja" ]; then
    CC=clang CXX=clang++ cmake -G Ninja -S "$fuzz_top" -B "$fuzz_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DTESSALY_FUZZ=ON -DTESSALY_TESTS=OFF -DTESSALY_BENCH=OFF
  fi
}

# The folders of a target's inputs that exist: its seeds and its saved findings.
fuzz_inputs() {
  local d
  for d in "$fuzz_here/corpus/$1" "$fuzz_here/findings/$1"; do
    [ -d "$d" ] && printf '%s\n' "$d"
  done
  return 0
}
