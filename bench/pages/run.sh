#!/usr/bin/env bash
# Cached public pages against nginx serving the same bytes, as they are, gzip- and
# Brotli-compressed, the two taking turns over several rounds; cold article pages; the
# server's memory after the runs. nginx is configured as it is for static files at its best
# (sendfile with tcp_nopush, the open-file cache, gzip_static serving the server's own gzip
# bytes). nginx-light has no Brotli module, so its br peer is the server's own Brotli bytes
# as a static file, chosen by an exact Accept-Encoding and sent with the header added. Each
# run also gives the CPU time each server spent per answer.
#   bench/pages/run.sh BUILD_DIR   (a release build holding bin/korvanta)
#   SERVER_CPUS (0-1), WRK_CPUS (8-11), DURATION (5s), CONNS (64), ROUNDS (3),
#   PAGES (the three pages, or some of them, for the load runs), ENCODINGS (identity gzip br)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:?build dir}" && pwd)
work=$(mktemp -d /tmp/korvanta-bench-pages.XXXXXX)
# nginx's workers give up root for an unprivileged user, who must be able to read the pages.
chmod 755 "$work"
# Both servers share the same CPUs; the server runs one I/O thread per CPU it may
# use, and nginx as many workers.
server_cpus=${SERVER_CPUS:-0-1}
wrk_cpus=${WRK_CPUS:-8-11}
io_threads=$(taskset -c "$server_cpus" nproc)
duration=${DURATION:-5s}
conns=${CONNS:-64}
rounds=${ROUNDS:-3}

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
read -r -a encodings <<<"${ENCODINGS:-identity gzip br}"
# The file under which nginx serves page $1.
static_path() { if [[ "$1" == / ]]; then echo /index.html; else echo "$1"; fi; }
mkdir -p "$work/static/article" "$work/static/tag"
for p in "${pages[@]}"; do
  f="$work/static$(static_path "$p")"
  curl -s -o "$f" "http://127.0.0.1:$app_port$p"
  # The server's own compressed bytes, which nginx sends as they are.
  curl -s -H 'Accept-Encoding: gzip' -o "$f.gz" "http://127.0.0.1:$app_port$p"
  curl -s -H 'Accept-Encoding: br' -o "$f.br" "http://127.0.0.1:$app_port$p"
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
  types { text/html html; }
  default_type text/html;
  sendfile on;
  tcp_nopush on;
  tcp_nodelay on;
  keepalive_requests 1000000;
  open_file_cache max=1000 inactive=60s;
  open_file_cache_valid 60s;
  gzip_static on;
  gzip_vary on;
  # A request that asks for exactly "br" gets the .br file beside the page (its type is
  # the default one), with the headers a Brotli answer carries; add_header adds nothing
  # for an empty value.
  map \$http_accept_encoding \$br_suffix { default ""; br .br; }
  map \$http_accept_encoding \$br_coding { default ""; br br; }
  map \$http_accept_encoding \$br_vary { default ""; br Accept-Encoding; }
  server {
    listen 127.0.0.1:$nginx_port;
    root $work/static;
    location / {
      try_files \$uri\$br_suffix \$uri \$uri/index.html =404;
      add_header Content-Encoding \$br_coding;
      add_header Vary \$br_vary;
    }
  }
}
CONF
taskset -c "$server_cpus" nginx -c "$work/nginx/nginx.conf" -p "$work/nginx" &
nginx_pid=$!
sleep 0.5

# Both must answer with the same bytes and coding, as they are and compressed, or the
# comparison means nothing.
for p in "${pages[@]}"; do
  np=$(static_path "$p")
  for enc in "${encodings[@]}"; do
    if ! cmp -s <(curl -sf -H "Accept-Encoding: $enc" "http://127.0.0.1:$app_port$p") \
                <(curl -sf -H "Accept-Encoding: $enc" "http://127.0.0.1:$nginx_port$np"); then
      echo "nginx does not serve the same bytes for $p ($enc)" >&2
      exit 1
    fi
    coding() { curl -sf -o /dev/null -D - -H "Accept-Encoding: $enc" "$1" |
                 awk -F': *' 'tolower($1) == "content-encoding" {print $2}' | tr -d '\r'; }
    if [[ "$(coding "http://127.0.0.1:$app_port$p")" != "$(coding "http://127.0.0.1:$nginx_port$np")" ]]; then
      echo "nginx does not send the same Content-Encoding for $p ($enc)" >&2
      exit 1
    fi
  done
done

run_wrk() {  # URL ENCODING; prints "requests/s p99_ms"; fails when any answer was not a success
  local out
  out=$(taskset -c "$wrk_cpus" wrk -t 4 -c "$conns" -d "$duration" --latency \
    -H "Accept-Encoding: $2" "$1")
  if grep -q "Non-2xx" <<<"$out"; then
    echo "$1: some answers were not successes" >&2
    return 1
  fi
  awk '/Requests\/sec/ {rps=$2}
       /^ +99%/ {v=$2; u=v; gsub(/[0-9.]/, "", u); sub(/[a-z]+$/, "", v);
                 p99 = u == "us" ? v / 1000 : u == "s" ? v * 1000 : v}
       END {printf "%.0f %.3f\n", rps, p99}' <<<"$out"
}

# The CPU time the processes PIDS... have used, in microseconds, their threads included.
cpu_us() {
  local ticks=0 p
  for p in "$@"; do ticks=$((ticks + $(awk '{print $14 + $15}' "/proc/$p/stat"))); done
  echo $((ticks * 1000000 / $(getconf CLK_TCK)))
}

# run_wrk against the server of PIDS (one word): prints "requests/s p99_ms cpu_us_per_request".
# The CPU a server spends per answer varies less than its rate when other work shares
# the machine.
run_measured() {  # PIDS URL ENCODING
  local before after rps p99
  before=$(cpu_us $1)
  read -r rps p99 < <(run_wrk "$2" "$3")
  after=$(cpu_us $1)
  awk -v r="$rps" -v p="$p99" -v c="$((after - before))" -v d="${duration%s}" \
    'BEGIN {printf "%s %s %.1f\n", r, p, c / (r * d)}'
}

# Round by round, each page and encoding on one server then the other; the table gives the
# median over the rounds of each figure and of the ratio of requests per second.
median() { sort -g | awk '{v[NR]=$1} END {print NR % 2 ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }
declare -A k_rps k_p99 k_cpu n_rps n_p99 n_cpu ratio
read -r -a load_pages <<<"${PAGES:-${pages[*]}}"
nginx_workers=$(pgrep -P "$nginx_pid" | tr '\n' ' ')
for r in $(seq 1 "$rounds"); do
  for p in "${load_pages[@]}"; do
    np=$(static_path "$p")
    for enc in "${encodings[@]}"; do
      key="$p $enc"
      read -r kr kp kc < <(run_measured "$server_pid" "http://127.0.0.1:$app_port$p" "$enc")
      read -r nr npp nc < <(run_measured "$nginx_workers" "http://127.0.0.1:$nginx_port$np" "$enc")
      k_rps[$key]+="$kr "; k_p99[$key]+="$kp "; n_rps[$key]+="$nr "; n_p99[$key]+="$npp "
      k_cpu[$key]+="$kc "; n_cpu[$key]+="$nc "
      printf 'round %d %-28s %-8s %9s %7s ms %6s us %9s %7s ms %6s us\n' "$r" "$p" "$enc" \
        "$kr" "$kp" "$kc" "$nr" "$npp" "$nc"
      ratio[$key]+="$(awk -v a="$kr" -v b="$nr" 'BEGIN {printf "%.3f", a / b}') "
    done
  done
done
echo "medians over the rounds:"
printf '%-28s %-8s %12s %9s %7s %12s %9s %7s %7s\n' page encoding korvanta_rps p99_ms cpu_us \
  nginx_rps p99_ms cpu_us ratio
for p in "${load_pages[@]}"; do
  for enc in "${encodings[@]}"; do
    key="$p $enc"
    m() { tr ' ' '\n' <<<"$1" | grep . | median; }
    printf '%-28s %-8s %12.0f %9.3f %7.1f %12.0f %9.3f %7.1f %7.2f\n' "$p" "$enc" \
      "$(m "${k_rps[$key]}")" "$(m "${k_p99[$key]}")" "$(m "${k_cpu[$key]}")" \
      "$(m "${n_rps[$key]}")" "$(m "${n_p99[$key]}")" "$(m "${n_cpu[$key]}")" "$(m "${ratio[$key]}")"
  done
done
echo "(cpu_us: the server's CPU time per answer, the kernel's work for its sockets included)"
echo "($rounds rounds of $duration per server, page and encoding; both servers on CPUs $server_cpus, wrk on $wrk_cpus, $conns connections)"

# Cold article pages: a second server over a database of its own (cold_article.sh).
SERVER_CPUS="$server_cpus" ROUNDS=1 "$root/bench/pages/cold_article.sh" "$build"

rss=$(awk '/VmRSS/ {print $2}' "/proc/$server_pid/status")
echo "resident memory of the server after the load runs: $rss kB"
