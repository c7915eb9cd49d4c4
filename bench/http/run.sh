#!/usr/bin/env bash
# Compares the framework with nginx on one fixed 10 KB page.
#
#   bench/http/run.sh [path/to/http_bench_server]
#
# Both servers run pinned to the same CPUs (SERVER_CPUS), with as many
# nginx workers as the framework has I/O threads (one per CPU it may use); wrk
# runs on other CPUs (WRK_CPUS) with 64 connections. Prints requests/s, the
# p99 latency and the ratios. Settings: SERVER_CPUS, WRK_CPUS, WRK_THREADS,
# DURATION, CONNECTIONS, ROUNDS, APP_PORT, NGINX_PORT.
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/../.." && pwd)
BIN=${1:-$ROOT/build/bench/bin/http_bench_server}
SERVER_CPUS=${SERVER_CPUS:-0-3}
WRK_CPUS=${WRK_CPUS:-8-11}
WRK_THREADS=${WRK_THREADS:-4}
DURATION=${DURATION:-10s}
CONNECTIONS=${CONNECTIONS:-64}
APP_PORT=${APP_PORT:-18089}
NGINX_PORT=${NGINX_PORT:-18090}
ROUNDS=${ROUNDS:-3}

if [[ ! -x $BIN ]]; then
  echo "build the bench server first:" >&2
  echo "  cmake -S $ROOT -B $ROOT/build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVANTA_BENCH=ON -DKORVANTA_TESTS=OFF" >&2
  echo "  cmake --build $ROOT/build/bench --target http_bench_server" >&2
  exit 1
fi

TMP=$(mktemp -d)
# nginx's workers give up root for an unprivileged user, who must be able to read the page.
chmod 755 "$TMP"
PIDS=()
cleanup() {
  for p in "${PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$TMP"
}
trap cleanup EXIT

# The number of CPUs in SERVER_CPUS: the framework starts one I/O thread per CPU it may use.
WORKERS=$(taskset -c "$SERVER_CPUS" nproc)

mkdir -p "$TMP/www"
"$BIN" 0 "$TMP/www/index.html"

cat > "$TMP/nginx.conf" <<CONF
worker_processes $WORKERS;
daemon off;
pid $TMP/nginx.pid;
error_log $TMP/nginx-error.log;
events { worker_connections 4096; }
http {
  access_log off;
  sendfile on;
  tcp_nodelay on;
  keepalive_requests 100000000;
  types { text/html html; }
  client_body_temp_path $TMP/body;
  proxy_temp_path $TMP/proxy;
  fastcgi_temp_path $TMP/fastcgi;
  uwsgi_temp_path $TMP/uwsgi;
  scgi_temp_path $TMP/scgi;
  server {
    listen 127.0.0.1:$NGINX_PORT;
    root $TMP/www;
    index index.html;
  }
}
CONF

wait_port() {
  for _ in $(seq 1 100); do
    if (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; then return 0; fi
    sleep 0.05
  done
  echo "nothing listens on port $1" >&2
  exit 1
}

# measure NAME URL -> prints "NAME rps p99" and sets RPS / P99_US
measure() {
  local name=$1 url=$2 out
  taskset -c "$WRK_CPUS" wrk -t"$WRK_THREADS" -c"$CONNECTIONS" -d1s "$url" > /dev/null  # warm-up
  out=$(taskset -c "$WRK_CPUS" wrk -t"$WRK_THREADS" -c"$CONNECTIONS" -d"$DURATION" --latency "$url")
  if grep -q "Non-2xx" <<< "$out"; then
    echo "$name: some answers were not successes" >&2
    exit 1
  fi
  RPS=$(awk '/^Requests\/sec:/ {print $2}' <<< "$out")
  local p99
  p99=$(awk '$1 == "99%" {print $2}' <<< "$out")
  P99_US=$(awk -v v="$p99" 'BEGIN {
    n = v + 0; u = v; sub(/^[0-9.]+/, "", u);
    if (u == "us") f = 1; else if (u == "ms") f = 1000; else if (u == "s") f = 1000000; else f = 1;
    printf "%.0f", n * f }')
  printf '%-10s %12s req/s   p99 %8s us\n' "$name" "$RPS" "$P99_US"
}

taskset -c "$SERVER_CPUS" "$BIN" "$APP_PORT" &
PIDS+=($!)
taskset -c "$SERVER_CPUS" nginx -p "$TMP" -c "$TMP/nginx.conf" &
PIDS+=($!)
wait_port "$APP_PORT"
wait_port "$NGINX_PORT"
# Both must answer with the same page, or the comparison means nothing.
if ! cmp -s <(curl -sf "http://127.0.0.1:$APP_PORT/") <(curl -sf "http://127.0.0.1:$NGINX_PORT/"); then
  echo "nginx does not serve the same page" >&2
  exit 1
fi

# Both servers idle while the other is measured; rounds alternate so that a
# change in the machine's load hits both alike. The best round of each counts.
APP_RPS=0 APP_P99=0 NGINX_RPS=0 NGINX_P99=0
for round in $(seq 1 "$ROUNDS"); do
  measure korvanta "http://127.0.0.1:$APP_PORT/"
  if awk -v a="$RPS" -v b="$APP_RPS" 'BEGIN { exit !(a > b) }'; then APP_RPS=$RPS APP_P99=$P99_US; fi
  measure nginx "http://127.0.0.1:$NGINX_PORT/"
  if awk -v a="$RPS" -v b="$NGINX_RPS" 'BEGIN { exit !(a > b) }'; then NGINX_RPS=$RPS NGINX_P99=$P99_US; fi
done

echo "best of $ROUNDS rounds:"
printf '%-10s %12s req/s   p99 %8s us\n' korvanta "$APP_RPS" "$APP_P99"
printf '%-10s %12s req/s   p99 %8s us\n' nginx "$NGINX_RPS" "$NGINX_P99"
awk -v a="$APP_RPS" -v n="$NGINX_RPS" -v ap="$APP_P99" -v np="$NGINX_P99" 'BEGIN {
  printf "ratio      %11.1f%% of nginx requests/s (target >= 80%%)\n", 100 * a / n;
  printf "p99        %11s us vs %s us (target: no higher than nginx)\n", ap, np }'
