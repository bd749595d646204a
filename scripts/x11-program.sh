# Sourced by the screenshot scripts: the release program and its start under a virtual X server.

# Sets program to the release program, brought up to date with the sources first (a program left
# from an older checkout would show old faults).
release_program() {
  program=build/release/tessaly
  if [ ! -f build/release/build.ninja ]; then
    cmake -G Ninja -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DTESSALY_TESTS=OFF -DTESSALY_BENCH=OFF
  fi
  cmake --build build/release --target tessaly
}

# Inside the X server: starts "$1" -N (with the further arguments, e.g. a photo) with a runtime folder of its own (so that a copy already
# running elsewhere does not take the start, removed on exit) and waits for its task window,
# activated. Sets runtime, pid and wid.
start_program() {
  runtime=$(mktemp -d)
  trap 'rm -rf "$runtime"' EXIT
  XDG_RUNTIME_DIR=$runtime "$1" -N "${@:2}" </dev/null &
  pid=$!
  wid=
  for _ in $(seq 100); do
    wid=$(xdotool search --onlyvisible --name '^Tessaly' 2>/dev/null | head -1) && [ -n "$wid" ] && break
    sleep 0.1
  done
  [ -n "$wid" ] || { echo "the task window did not appear" >&2; kill "$pid"; exit 1; }
  sleep 1
  xdotool windowactivate --sync "$wid" 2>/dev/null || xdotool windowfocus "$wid" || true
}
