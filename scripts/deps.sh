# Installs the Debian packages the build, the tests and the program need; sourced by run.sh and test.sh.
TESSALY_PACKAGES=(
  g++ cmake ninja-build pkg-config ccache lld
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-multimedia-dev libgraphicsmagick++1-dev libsane-dev sane-utils
  python3 python3-olefile libjpeg-turbo-progs libjpeg62-turbo-dev libturbojpeg0-dev libgsf-1-dev
  libtiff-dev libtiff-tools ghostscript poppler-utils
  fonts-dejavu-core fonts-liberation2 xdg-utils
  clang libclang-rt-14-dev xvfb xdotool openbox x11-apps x11-utils
  python3-pil xclip libxcb1-dev locales
  libcurl4-openssl-dev graphicsmagick openssl
)

# Only the benchmarks need these (a reference program to compare with): scripts/deps.sh bench.
TESSALY_BENCH_PACKAGES=(libvips-tools libvips-dev libgif-dev libsqlite3-dev libxtst-dev)

tessaly_install_deps() {
  local missing=() p
  local wanted=("${TESSALY_PACKAGES[@]}")
  [ "${1:-}" = bench ] && wanted=("${TESSALY_BENCH_PACKAGES[@]}")
  for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
  elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
    sudo apt-get update -qq
    sudo DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
  else
    echo "These Debian packages are missing; install them as root and run again:" >&2
    echo "  apt-get install ${missing[*]}" >&2
    exit 1
  fi
}

# Run directly: scripts/deps.sh [bench] installs the build packages, or the benchmarks' ones.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  tessaly_install_deps "${1:-}"
fi
