#!/usr/bin/env bash
# GET /v1/card from vora-service against nginx serving the very same bytes as a static file,
# both on loopback, loaded by wrk with the same threads, connections and duration in one run.
# Rounds go A B B A (vora, nginx, nginx, vora, ...) so a drift in machine load hits both alike.
#
#   bench/service/card_vs_nginx.sh [BUILD_DIR]      (default build/bench-rel, a Release build)
#
# Settings from the environment: THREADS (2), CONNECTIONS (64), DURATION (10s), ROUNDS (2, each
# one run of each server), WORKERS (2: nginx worker processes and the service's I/O threads),
# ACCESS_LOG (0: both servers log nothing per request; 1: both write an access log to a file).
# Needs wrk, nginx and curl (tools/packages.txt); installs nothing.
set -euo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$root/build/bench-rel}"
service_bin="$build/service/vora-service"
threads="${THREADS:-2}"
connections="${CONNECTIONS:-64}"
duration="${DURATION:-10s}"
rounds="${ROUNDS:-2}"
workers="${WORKERS:-2}"
access_log="${ACCESS_LOG:-0}"

for tool in wrk nginx curl; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "missing $tool: install the packages in tools/packages.txt (./dev.sh installs them)" >&2
    exit 2
  fi
done
if [[ ! -x "$service_bin" ]]; then
  echo "no vora-service at $service_bin; build it first:" >&2
  echo "  cmake -S $root -B $build -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build $build --target vora-service" >&2
  exit 2
fi

tmp="$(mktemp -d)"
service_pid=""
nginx_pid=""
cleanup() {
  [[ -n "$service_pid" ]] && kill "$service_pid" 2>/dev/null && wait "$service_pid" 2>/dev/null
  [[ -n "$nginx_pid" ]] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT

# A loopback port nobody answers on.
free_port() {
  local p
  for _ in $(seq 100); do
    p=$((20000 + RANDOM % 40000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then
      echo "$p"
      return
    fi
  done
  echo "no free port found" >&2
  exit 1
}

# ---- vora-service with a fresh data directory
mkdir -p "$tmp/data"
cat >"$tmp/service.json" <<EOF
{"ioThreads": $workers}
EOF
VORA_SERVICE_ACCESS_LOG="$access_log" "$service_bin" serve --listen 127.0.0.1:0 \
  --data-dir "$tmp/data" --config "$tmp/service.json" >"$tmp/service.log" 2>&1 &
service_pid=$!
service_port=""
for _ in $(seq 300); do
  service_port="$(grep -o '"event":"listening".*' "$tmp/service.log" 2>/dev/null |
    grep -o '"port":[0-9]*' | head -1 | cut -d: -f2 || true)"
  [[ -n "$service_port" ]] && break
  if ! kill -0 "$service_pid" 2>/dev/null; then
    echo "vora-service exited:" >&2
    cat "$tmp/service.log" >&2
    exit 1
  fi
  sleep 0.1
done
[[ -n "$service_port" ]] || { echo "vora-service did not start" >&2; cat "$tmp/service.log" >&2; exit 1; }

# ---- the same JSON as a static file for nginx, at the same path
mkdir -p "$tmp/www/v1"
curl -sSf "http://127.0.0.1:$service_port/v1/card" -o "$tmp/www/v1/card"
# Workers drop to an unprivileged user when nginx starts as root: let them read the file.
chmod -R a+rX "$tmp"

nginx_port="$(free_port)"
if [[ "$access_log" == "1" ]]; then nginx_access="access_log $tmp/access.log;"; else nginx_access="access_log off;"; fi
cat >"$tmp/nginx.conf" <<EOF
daemon off;
worker_processes $workers;
pid $tmp/nginx.pid;
error_log $tmp/nginx-error.log warn;
events { worker_connections 4096; }
http {
  $nginx_access
  client_body_temp_path $tmp/nginx-body;
  proxy_temp_path $tmp/nginx-proxy;
  fastcgi_temp_path $tmp/nginx-fastcgi;
  uwsgi_temp_path $tmp/nginx-uwsgi;
  scgi_temp_path $tmp/nginx-scgi;
  keepalive_requests 100000000;
  keepalive_timeout 120s;
  server {
    listen 127.0.0.1:$nginx_port;
    root $tmp/www;
    location = /v1/card { default_type application/json; }
  }
}
EOF
nginx -p "$tmp" -e "$tmp/nginx-error.log" -c "$tmp/nginx.conf" &
nginx_pid=$!
for _ in $(seq 100); do
  curl -sf "http://127.0.0.1:$nginx_port/v1/card" -o "$tmp/nginx-card" 2>/dev/null && break
  sleep 0.1
done
if ! cmp -s "$tmp/www/v1/card" "$tmp/nginx-card"; then
  echo "nginx does not serve the card" >&2
  cat "$tmp/nginx-error.log" >&2
  exit 1
fi

echo "card: $(stat -c %s "$tmp/www/v1/card") bytes; wrk -t$threads -c$connections -d$duration;" \
  "$workers workers each; access log $([[ $access_log == 1 ]] && echo on || echo off)"

# One wrk run; prints requests per second, fails on errors or non-2xx answers.
run_wrk() {
  local name="$1" port="$2" out
  out="$(wrk -t"$threads" -c"$connections" -d"$duration" "http://127.0.0.1:$port/v1/card")"
  if grep -q -e 'Non-2xx' -e 'Socket errors' <<<"$out"; then
    echo "$name: wrk reported errors:" >&2
    echo "$out" >&2
    exit 1
  fi
  awk '/Requests\/sec:/ {print $2}' <<<"$out"
}

# Warm both up briefly.
wrk -t"$threads" -c"$connections" -d2s "http://127.0.0.1:$service_port/v1/card" >/dev/null
wrk -t"$threads" -c"$connections" -d2s "http://127.0.0.1:$nginx_port/v1/card" >/dev/null

vora_total=0
nginx_total=0
for ((r = 0; r < rounds; r++)); do
  if ((r % 2 == 0)); then order="vora nginx"; else order="nginx vora"; fi
  for who in $order; do
    if [[ "$who" == vora ]]; then
      rps="$(run_wrk vora-service "$service_port")"
      vora_total="$(awk -v a="$vora_total" -v b="$rps" 'BEGIN {print a + b}')"
    else
      rps="$(run_wrk nginx "$nginx_port")"
      nginx_total="$(awk -v a="$nginx_total" -v b="$rps" 'BEGIN {print a + b}')"
    fi
    printf '  round %d  %-13s %10.0f req/s   (load %s)\n' "$((r + 1))" "$who" "$rps" \
      "$(cut -d' ' -f1-3 /proc/loadavg)"
  done
done
awk -v v="$vora_total" -v n="$nginx_total" -v r="$rounds" 'BEGIN {
  printf "vora-service %10.0f req/s\nnginx        %10.0f req/s\nratio        %10.2f  (target at least 0.5)\n",
    v / r, n / r, v / n
}'
