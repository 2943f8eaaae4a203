#!/usr/bin/env bash
# Room fan-out: vora-service's room relay against a plain Node.js ws broadcast room, one run.
# Installs the ws package into bench/service/ws_broadcast/node_modules (git-ignored) when it is
# missing, then runs the load program from a Release build.
#
#   bench/service/room_fanout.sh [BUILD_DIR] [room_fanout options]
#       BUILD_DIR defaults to build/bench-rel; options: --members 200 --seconds 30 --threads 2
#       --rounds 1 --only vora|node
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$root/build/bench-rel"
if [[ $# -gt 0 && "$1" != --* ]]; then
  build="$1"
  shift
fi
dir="$root/bench/service/ws_broadcast"

for tool in node npm; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "missing $tool: install Node.js with npm" >&2
    exit 2
  fi
done
if [[ ! -d "$dir/node_modules/ws" ]]; then
  (cd "$dir" && npm install --no-package-lock --no-audit --no-fund --silent)
fi
if [[ ! -x "$build/bench/service/room_fanout" ]]; then
  echo "no room_fanout in $build; build it first:" >&2
  echo "  cmake -S $root -B $build -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build $build --target room_fanout" >&2
  exit 2
fi
exec "$build/bench/service/room_fanout" --node-dir "$dir" "$@"
