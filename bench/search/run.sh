#!/usr/bin/env bash
# Search over generated Russian articles (generate.py) at each size: the index
# filled by `korvanta -reindex`, then per query the full-text statement against
# the same search as LIKE '%...%' over the article table (search_query_timer),
# and the search page through the server: cached (the same address again) and
# uncached (each request a query text of its own that reads the same results).
#   bench/search/run.sh BUILD_DIR   (a release build with bin/korvanta and bench/search)
#   SIZES ("1000 100000"), ROUNDS (200), SERVER_CPUS (0-3), BUFFER_POOL (1G)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
here="$root/bench/search"
build=$(cd "${1:?build dir}" && pwd)
sizes=${SIZES:-1000 100000}
rounds=${ROUNDS:-200}
server_cpus=${SERVER_CPUS:-0-3}
work=$(mktemp -d /tmp/korvanta-bench-search.XXXXXX)

free_port() { /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

cleanup() {
  [[ -n "${server_pid:-}" ]] && kill "$server_pid" 2>/dev/null || true
  "$root/scripts/mariadb.sh" stop "$work/db" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

db_port=$(free_port)
"$root/scripts/mariadb.sh" start "$work/db" "$db_port" korvanta_bench bench bench >/dev/null
sql() { mariadb --no-defaults --socket="$work/db/mysqld.sock" --default-character-set=utf8mb4 "$@"; }
# A server with memory for its data, as a deployment would have.
sql -e "SET GLOBAL innodb_buffer_pool_size = $(numfmt --from=iec "${BUFFER_POOL:-1G}")"

# Searches: a word in 0.3% of the articles and one in 2% (in other forms than
# the text has), a word in most of them, a phrase, the 2% word with the word in
# most, and two words in 16% and 84%; each with the texts LIKE looks for (joined
# by "&": each must be there), and the rounds (fewer where LIKE or the search
# reads many articles).
queries=("сериализацию|сериализац|$rounds" "шаблонами|шаблон|$rounds"
         "код|код|$((rounds / 5 + 1))" "\"чистый код\"|чистый код|$rounds"
         "шаблоны код|шаблон&код|$rounds" "быстрый сервер|быстр&сервер|$((rounds / 5 + 1))")

for n in $sizes; do
  echo "== $n articles"
  db=korvanta_search_$n
  sql -e "DROP DATABASE IF EXISTS $db; CREATE DATABASE $db CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci;
          GRANT ALL PRIVILEGES ON $db.* TO 'bench'@'127.0.0.1';"
  sql "$db" <"$root/db/schema.sql"
  start=$(date +%s.%N)
  /usr/bin/python3 "$here/generate.py" "$n" | sql "$db"
  echo "loaded in $(printf %.1f "$(echo "$(date +%s.%N) - $start" | bc)") s"

  rm -rf "$work/root"
  mkdir -p "$work/root/cmd/app" "$work/root/internal" "$work/root/config"
  ln -s "$root/internal/templates" "$work/root/internal/templates"
  ln -s "$root/web" "$work/root/web"
  app_port=$(free_port)
  cat >"$work/root/config/.env" <<ENV
APP_PORT=$app_port
APP_HOST=127.0.0.1
DB_HOST=127.0.0.1
DB_PORT=$db_port
DB_NAME=$db
DB_USER=bench
DB_PASSWORD=bench
SEARCH_MAX_PER_MINUTE=0
ENV
  start=$(date +%s.%N)
  (cd "$work/root/cmd/app" && "$build/bin/korvanta" -reindex)
  echo "korvanta -reindex: $(printf %.1f "$(echo "$(date +%s.%N) - $start" | bc)") s"
  sql "$db" -e "OPTIMIZE TABLE article_search" >/dev/null

  for q in "${queries[@]}"; do
    IFS='|' read -r query like n <<<"$q"
    "$build/bench/search/search_query_timer" 127.0.0.1 "$db_port" "$db" bench bench "$n" \
      "$query" "$like"
  done

  (cd "$work/root/cmd/app" && exec taskset -c "$server_cpus" "$build/bin/korvanta") &
  server_pid=$!
  for _ in $(seq 100); do curl -s -o /dev/null "http://127.0.0.1:$app_port/search" && break; sleep 0.1; done
  for q in "${queries[@]}"; do
    IFS='|' read -r query like n <<<"$q"
    /usr/bin/python3 "$here/http_timer.py" "$app_port" "$query" "$n"
  done
  kill "$server_pid"
  wait "$server_pid" 2>/dev/null || true
  server_pid=
done
