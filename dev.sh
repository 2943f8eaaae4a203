#!/usr/bin/env bash
# Vora developer entry point.
#   ./dev.sh run    install what is missing, build, start the local service and the app
#   ./dev.sh test   install what is missing, build (ASan + UBSan) and run every test
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)

# ccache keys on paths relative to the checkout, so another clone on this machine (CI's) reuses
# what an earlier build compiled.
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

install_packages() {
  mapfile -t pkgs < <(grep -v -e '^#' -e '^$' tools/packages.txt)
  local missing=()
  for p in "${pkgs[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    as_root apt-get update -q
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
  fi
}

# Kantumruy Pro from the @fontsource npm package, decompressed to TTF for Qt.
install_font() {
  local dest="$root/build/fonts"
  [ -f "$dest/KantumruyPro-khmer-400.ttf" ] && return 0
  mkdir -p "$dest"
  if ! command -v npm >/dev/null 2>&1; then
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends npm
  fi
  local tmp; tmp=$(mktemp -d)
  if (cd "$tmp" && npm pack --silent @fontsource/kantumruy-pro >/dev/null 2>&1); then
    tar -xzf "$tmp"/fontsource-kantumruy-pro-*.tgz -C "$tmp"
    for w in 400 700; do
      for subset in khmer latin; do
        local src="$tmp/package/files/kantumruy-pro-$subset-$w-normal.woff2"
        if [ -f "$src" ]; then
          cp "$src" "$tmp/f.woff2" && woff2_decompress "$tmp/f.woff2" >/dev/null
          mv "$tmp/f.ttf" "$dest/KantumruyPro-$subset-$w.ttf"
        fi
      done
    done
  else
    echo "Kantumruy Pro could not be fetched; the app falls back to Khmer OS." >&2
  fi
  rm -rf "$tmp"
}

configure() { # configure <dir> <cmake args...>
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
}

# The run command's tree: an optimised build with default options (warnings do not stop it).
build_release() {
  configure build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORA_BENCH=OFF
}

case "${1:-}" in
  run)
    install_packages
    install_font
    build_release
    cmake --build build/release --target vora vora-service
    exec tools/run-local.sh build/release
    ;;
  test)
    install_packages
    configure build/test -DCMAKE_BUILD_TYPE=Debug -DVORA_SANITIZE=ON
    cmake --build build/test
    CC=clang CXX=clang++ configure build/fuzz -DVORA_FUZZ=ON -DCMAKE_BUILD_TYPE=Debug
    cmake --build build/fuzz
    # An optimised build with default options must build too: the service is where GCC's
    # optimiser raised false warnings inside Boost.Asio.
    build_release
    cmake --build build/release --target vora-service
    export VORA_SERVICE_BIN="$root/build/test/service/vora-service" QT_QPA_PLATFORM=offscreen
    cd build/test
    ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -j2 --timeout 300
    ;;
  *)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
