#!/usr/bin/env bash
# The public pages and the administration's list over blogs of 1,000, 10,000 and 100,000
# articles (bench/scale/generate.py): per size the bytes, cold and cached time and
# requests per second of each page, the resident memory after warming, and a change under
# load (the main page and 50 article pages under wrk while an article is edited every 2 s).
#   bench/scale/run.sh BUILD_DIR [SIZE...]   (a release build holding bin/korvanta)
#   SERVER_CPUS (0-1), WRK_CPUS (8-11), DURATION (5s), CONNS (64)
#   ARTICLES=0 leaves out the cold article pages and the change under load (51 article pages
#   rebuilt per change), for a size at which the article page is too slow to sample.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
here="$root/bench/scale"
build=$(cd "${1:?build dir}" && pwd)
shift
sizes=("${@:-1000 10000 100000}")
read -r -a sizes <<<"${sizes[*]}"
work=$(mktemp -d /tmp/korvanta-bench-scale.XXXXXX)
server_cpus=${SERVER_CPUS:-0-1}
wrk_cpus=${WRK_CPUS:-8-11}
duration=${DURATION:-5s}
conns=${CONNS:-64}

free_port() { /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
cleanup() {
  [[ -n "${server_pid:-}" ]] && kill "$server_pid" 2>/dev/null || true
  "$root/scripts/mariadb.sh" stop "$work/db" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

auth="Authorization: Basic $(printf admin:secret | base64)"
run_wrk() {  # URL [wrk args...]; prints "requests/s p99_ms"
  local url=$1 out
  shift
  out=$(taskset -c "$wrk_cpus" wrk -t 4 -c "$conns" -d "${dur:-$duration}" --latency "$@" "$url")
  grep -q "Non-2xx" <<<"$out" && { echo "$url: some answers were not successes" >&2; return 1; }
  awk '/Requests\/sec/ {rps=$2}
       /^ +99%/ {v=$2; u=v; gsub(/[0-9.]/, "", u); sub(/[a-z]+$/, "", v);
                 p99 = u == "us" ? v / 1000 : u == "s" ? v * 1000 : v}
       END {printf "%.0f %.2f\n", rps, p99}' <<<"$out"
}

for n in "${sizes[@]}"; do
  echo "== $n articles"
  [[ -n "${server_pid:-}" ]] && { kill "$server_pid"; wait "$server_pid" 2>/dev/null || true; }
  "$root/scripts/mariadb.sh" stop "$work/db" >/dev/null 2>&1 || true
  rm -rf "$work/db"
  start=$(date +%s)
  /usr/bin/python3 "$here/generate.py" "$n" >"$work/data.sql"
  db_port=$(free_port)
  "$root/scripts/mariadb.sh" start "$work/db" "$db_port" korvanta_bench bench bench \
    "$root/db/schema.sql" "$work/data.sql" >/dev/null
  rm -f "$work/data.sql"
  echo "generated and loaded in $(($(date +%s) - start)) s"

  mkdir -p "$work/root/cmd/app" "$work/root/internal" "$work/root/config"
  ln -sfn "$root/internal/templates" "$work/root/internal/templates"
  ln -sfn "$root/web" "$work/root/web"
  # A port another process takes between its choice and the server's listen: another one.
  for _ in 1 2 3 4 5; do
    app_port=$(free_port)
    cat >"$work/root/config/.env" <<ENV
APP_PORT=$app_port
DB_HOST=127.0.0.1
DB_PORT=$db_port
DB_NAME=korvanta_bench
DB_USER=bench
DB_PASSWORD=bench
ADMIN_USER=admin
ADMIN_PASSWORD=secret
STATIC_VERSION=1
ENV
    (cd "$work/root/cmd/app" && exec taskset -c "$server_cpus" "$build/bin/korvanta") &
    server_pid=$!
    for _ in $(seq 100); do
      kill -0 "$server_pid" 2>/dev/null || break
      curl -s -o /dev/null "http://127.0.0.1:$app_port/healthz" && break
      sleep 0.1
    done
    kill -0 "$server_pid" 2>/dev/null && break
  done

  article="/article/statya-$((n / 2))"
  paths=("/" "/?page=50" "/tag/zametki" "$article" "/rss.xml" "/archive" "/archive/2025/12"
    "/sitemap.xml")
  # Past 2,500 addresses /sitemap.xml is an index: its first file holds the pages besides
  # the articles, the second the articles of ids 1 to 2,500, the last the newest.
  ((n > 2500)) && paths+=("/sitemap-1.xml" "/sitemap-2.xml" "/sitemap-$(((n - 1) / 2500 + 2)).xml")
  # The administration's list, then filtered by a common title word ("память", in about 5%
  # of the titles) and by a rare one (the number that ends one title).
  paths+=("/admin" "/admin?q=%D0%BF%D0%B0%D0%BC%D1%8F%D1%82%D1%8C" "/admin?q=$((n / 2))")
  /usr/bin/python3 "$here/measure.py" pages "$app_port" "${paths[@]}"
  [[ ${ARTICLES:-1} != 0 ]] && /usr/bin/python3 "$here/measure.py" articles "$app_port" "$n"
  printf '%-48s %12s %9s\n' page cached_rps p99_ms
  for p in "${paths[@]}"; do
    if [[ $p == /admin* ]]; then
      read -r rps p99 < <(run_wrk "http://127.0.0.1:$app_port$p" -H "$auth")
    else
      read -r rps p99 < <(run_wrk "http://127.0.0.1:$app_port$p")
    fi
    printf '%-48s %12s %9s\n' "$p" "$rps" "$p99"
  done
  echo "resident memory after warming: $(awk '/VmRSS/ {printf "%.1f MB", $2 / 1024}' "/proc/$server_pid/status")"

  [[ ${ARTICLES:-1} == 0 ]] && continue
  # A change under load: the main page and 50 article pages.
  {
    echo 'paths = {"/"'
    for i in $(seq 1 50); do printf ', "/article/statya-%d"' $((n - i * (n / 60))); done
    echo '}'
    echo 'i = 0'
    echo 'request = function() i = i + 1; return wrk.format("GET", paths[(i % #paths) + 1]) end'
  } >"$work/paths.lua"
  edited=$((n - n / 60))
  read -r rps p99 < <(dur=10s run_wrk "http://127.0.0.1:$app_port/" -s "$work/paths.lua")
  echo "change under load: quiet $rps requests/s, p99 $p99 ms"
  dur=22s run_wrk "http://127.0.0.1:$app_port/" -s "$work/paths.lua" >"$work/load.txt" &
  load_pid=$!
  /usr/bin/python3 "$here/measure.py" edits "$app_port" "$work/db/mysqld.sock" 10 2 \
    "$edited" "statya-$edited"
  wait "$load_pid"
  read -r rps p99 <"$work/load.txt"
  echo "change under load: during the changes $rps requests/s, p99 $p99 ms (51 pages rebuilt per change)"
  echo "resident memory at the end: $(awk '/VmRSS/ {printf "%.1f MB", $2 / 1024}' "/proc/$server_pid/status")"
done
echo "(server on CPUs $server_cpus, MariaDB unpinned, wrk on $wrk_cpus with $conns connections, $duration per page)"
