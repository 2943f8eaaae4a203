#!/usr/bin/env bash
# Runs the desktop app against a local service.
#   tools/run-local.sh BUILD_DIR
# Starts BUILD_DIR/service/vora-service on 127.0.0.1:8787 unless something already listens
# there, waits until it answers /health, runs BUILD_DIR/host/vora in the foreground, and stops
# the service it started when the app ends.
set -euo pipefail

build=${1:?usage: tools/run-local.sh BUILD_DIR}
host=127.0.0.1
port=8787
service="$build/service/vora-service"
app="$build/host/vora"
data="${XDG_DATA_HOME:-$HOME/.local/share}/vora/service"

listening() { (exec 3<>"/dev/tcp/$host/$port") 2>/dev/null; }

healthy() {
  local status
  status=$(
    exec 2>/dev/null 3<>"/dev/tcp/$host/$port" || exit 1
    printf 'GET /health HTTP/1.1\r\nHost: %s:%s\r\nConnection: close\r\n\r\n' "$host" "$port" >&3
    timeout 2 head -n 1 <&3
  ) 2>/dev/null || return 1
  [[ $status == "HTTP/1."?" 200"* ]]
}

[ -x "$app" ] || { echo "run-local: $app is missing; build first" >&2; exit 1; }

service_pid=
stop_service() {
  if [ -n "$service_pid" ] && kill -0 "$service_pid" 2>/dev/null; then
    kill "$service_pid" 2>/dev/null || true
    wait "$service_pid" 2>/dev/null || true
  fi
}
trap stop_service EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

if listening; then
  echo "run-local: something already listens on $host:$port; using it" >&2
else
  [ -x "$service" ] || { echo "run-local: $service is missing; build first" >&2; exit 1; }
  mkdir -p "$data"
  "$service" serve --listen "$host:$port" --data-dir "$data" &
  service_pid=$!
  for _ in $(seq 1 100); do
    healthy && break
    kill -0 "$service_pid" 2>/dev/null || { echo "run-local: the service stopped at start" >&2; exit 1; }
    sleep 0.1
  done
  healthy || { echo "run-local: the service does not answer $host:$port/health" >&2; exit 1; }
fi

status=0
"$app" "${@:2}" || status=$?
exit "$status"
