#!/usr/bin/env bash
# Cached public pages against nginx serving the same bytes, the article page's
# cache miss, and the server's memory after many requests.
#   bench/pages/run.sh BUILD_DIR   (a release build holding bin/korvanta)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:?build dir}" && pwd)
work=$(mktemp -d /tmp/korvanta-bench-pages.XXXXXX)
# nginx's workers give up root for an unprivileged user, who must be able to read the pages.
chmod 755 "$work"
# Both servers share the same CPUs; the server runs one I/O thread per CPU it may
# use, and nginx as many workers.
server_cpus=${SERVER_CPUS:-0-3}
wrk_cpus=${WRK_CPUS:-8-11}
io_threads=$(taskset -c "$server_cpus" nproc)
duration=${DURATION:-10s}
conns=${CONNS:-64}

free_port() { /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

cleanup() {
  [[ -n "${server_pid:-}" ]] && kill "$server_pid" 2>/dev/null || true
  [[ -n "${nginx_pid:-}" ]] && kill "$nginx_pid" 2>/dev/null || true
  "$root/scripts/mariadb.sh" stop "$work/db" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

# 20 published articles with tags.
{
  echo "SET NAMES utf8mb4;"
  echo "INSERT INTO tag (id, tag, url) VALUES (1, 'Алгоритмы', 'algoritmy'), (2, 'Заметки', 'zametki');"
  for i in $(seq 1 20); do
    n=$(printf %02d "$i")
    echo "INSERT INTO article (id, url, publish_time, title, image, text, preview_text, meta_keywords, meta_desc, is_active) VALUES ($i, 'bench-article-$n', '2025-01-$n 10:00:00', 'Статья номер $i о производительности', '/img/demo-$(( (i - 1) % 8 + 1 )).svg', '$(printf '<p>Абзац текста статьи, достаточно длинный, чтобы страница весила как настоящая. %.0s' $(seq 1 20))</p>', 'Короткое описание статьи $i для списка на главной странице.', 'бенчмарк, статья', 'Описание статьи $i', 1);"
    echo "INSERT INTO article_tag (article_id, tag_id) VALUES ($i, $(( i % 2 + 1 )));"
  done
} >"$work/data.sql"

db_port=$(free_port)
"$root/scripts/mariadb.sh" start "$work/db" "$db_port" korvanta_bench bench bench \
  "$root/db/schema.sql" "$work/data.sql" >/dev/null

mkdir -p "$work/root/cmd/app" "$work/root/internal" "$work/root/config"
ln -s "$root/internal/templates" "$work/root/internal/templates"
ln -s "$root/web" "$work/root/web"
app_port=$(free_port)
cat >"$work/root/config/.env" <<ENV
APP_PORT=$app_port
DB_HOST=127.0.0.1
DB_PORT=$db_port
DB_NAME=korvanta_bench
DB_USER=bench
DB_PASSWORD=bench
STATIC_VERSION=1
ENV
(cd "$work/root/cmd/app" && exec taskset -c "$server_cpus" "$build/bin/korvanta") &
server_pid=$!
for _ in $(seq 100); do curl -s -o /dev/null "http://127.0.0.1:$app_port/" && break; sleep 0.1; done

pages=("/" "/article/bench-article-20" "/tag/algoritmy")
# The file under which nginx serves page $1.
static_path() { if [[ "$1" == / ]]; then echo /index.html; else echo "$1"; fi; }
mkdir -p "$work/static/article" "$work/static/tag"
for p in "${pages[@]}"; do
  f="$work/static$(static_path "$p")"
  curl -s -o "$f" "http://127.0.0.1:$app_port$p"
done

nginx_port=$(free_port)
mkdir -p "$work/nginx"
cat >"$work/nginx/nginx.conf" <<CONF
worker_processes $io_threads;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 4096; }
http {
  access_log off;
  default_type text/html;
  sendfile on;
  tcp_nodelay on;
  keepalive_requests 100000000;
  server {
    listen 127.0.0.1:$nginx_port;
    root $work/static;
    location / { try_files \$uri \$uri/index.html =404; }
  }
}
CONF
taskset -c "$server_cpus" nginx -c "$work/nginx/nginx.conf" -p "$work/nginx" &
nginx_pid=$!
sleep 0.5

# Both must answer with the same bytes, or the comparison means nothing.
for p in "${pages[@]}"; do
  np=$(static_path "$p")
  if ! cmp -s <(curl -sf "http://127.0.0.1:$app_port$p") <(curl -sf "http://127.0.0.1:$nginx_port$np"); then
    echo "nginx does not serve the same bytes for $p" >&2
    exit 1
  fi
done

run_wrk() {  # prints "requests/s p99"; fails when any answer was not a success
  local out
  out=$(taskset -c "$wrk_cpus" wrk -t 4 -c "$conns" -d "$duration" --latency "$1")
  if grep -q "Non-2xx" <<<"$out"; then
    echo "$1: some answers were not successes" >&2
    return 1
  fi
  awk '/Requests\/sec/ {rps=$2} /^ +99%/ {p99=$2} END {print rps, p99}' <<<"$out"
}

printf '%-32s %14s %10s %14s %10s %7s\n' page korvanta_rps p99 nginx_rps p99 ratio
for p in "${pages[@]}"; do
  read -r k_rps k_p99 < <(run_wrk "http://127.0.0.1:$app_port$p")
  np=$(static_path "$p")
  read -r n_rps n_p99 < <(run_wrk "http://127.0.0.1:$nginx_port$np")
  ratio=$(awk -v a="$k_rps" -v b="$n_rps" 'BEGIN {printf "%.2f", a / b}')
  printf '%-32s %14s %10s %14s %10s %7s\n' "$p" "$k_rps" "$k_p99" "$n_rps" "$n_p99" "$ratio"
done

# Cache misses of the article page: every distinct spelling of the segment is its own
# cache key, and the case-insensitive collation finds the same article for each. The client
# is a bare socket on one keep-alive connection, so that little of the time is its own; the
# cached page through the same client gives the floor of client and loopback.
/usr/bin/python3 - "$app_port" <<'PY'
import socket, statistics, sys, time
port = int(sys.argv[1])
conn = socket.create_connection(("127.0.0.1", port))
conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

def get(path):
    request = ("GET %s HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n" % path).encode()
    start = time.perf_counter()
    conn.sendall(request)
    data = b""
    while b"\r\n\r\n" not in data:
        data += conn.recv(65536)
    head, _, body = data.partition(b"\r\n\r\n")
    length = next(int(line.split(b":", 1)[1]) for line in head.split(b"\r\n")
                  if line.lower().startswith(b"content-length:"))
    while len(body) < length:
        body += conn.recv(65536)
    elapsed = time.perf_counter() - start
    assert head.startswith(b"HTTP/1.1 200 "), head[:40]
    return elapsed

hits = [get("/article/bench-article-07") for _ in range(500)]
base = "bench-article-07"
letters = [i for i, c in enumerate(base) if c.isalpha()]
misses = []
for n in range(1, 1001):
    s = list(base)
    for bit, i in enumerate(letters):
        if n >> bit & 1:
            s[i] = s[i].upper()
    misses.append(get("/article/" + "".join(s)))
print("article cache miss: median %.0f us, p90 %.0f us (1000 misses, four queries each); "
      "cached: median %.0f us" % (statistics.median(misses) * 1e6, sorted(misses)[899] * 1e6,
                                  statistics.median(hits) * 1e6))
PY

before=$(awk '/VmRSS/ {print $2}' "/proc/$server_pid/status")
taskset -c "$wrk_cpus" wrk -t 2 -c 16 -d 5s "http://127.0.0.1:$app_port/" >/dev/null
after=$(awk '/VmRSS/ {print $2}' "/proc/$server_pid/status")
echo "resident memory: ${before} kB before, ${after} kB after the load runs"
