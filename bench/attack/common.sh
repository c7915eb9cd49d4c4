# Shared by the attack scripts (sourced, not run): a private MariaDB with a few
# articles, a release server with default settings, wrk on the cached main page,
# and the server's threads, memory and descriptors.
#   source common.sh BUILD_DIR      then: start_database, start_server [KEY=value...]
# Set SERVER_CPUS, WRK_CPUS, ATTACK_CPUS and DURATION to change where and how long.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(cd "${1:?build dir}" && pwd)
work=$(mktemp -d /tmp/korvanta-bench-attack.XXXXXX)
server_cpus=${SERVER_CPUS:-0-3}
wrk_cpus=${WRK_CPUS:-8-11}
attack_cpus=${ATTACK_CPUS:-12-14}
duration=${DURATION:-5s}
attack() {
  SERVER_PID=$server_pid taskset -c "$attack_cpus" /usr/bin/python3 "$root/bench/attack/attack.py" "$@"
}

free_port() { /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

cleanup() {
  [[ -n "${server_pid:-}" ]] && kill -9 "$server_pid" 2>/dev/null || true
  local p
  for p in ${helper_pids:-}; do kill "$p" 2>/dev/null || true; done
  "$root/scripts/mariadb.sh" stop "$work/db" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

start_database() {
  {
    echo "SET NAMES utf8mb4;"
    echo "INSERT INTO tag (id, tag, url) VALUES (1, 'Заметки', 'zametki');"
    for i in $(seq 1 10); do
      echo "INSERT INTO article (id, url, publish_time, title, image, text, preview_text, meta_keywords, meta_desc, is_active) VALUES ($i, 'attack-$i', '2025-01-0$(( i % 9 + 1 )) 10:00:00', 'Статья $i', '/img/demo-1.svg', '<p>Текст статьи.</p>', 'Описание статьи $i.', 'статья', 'Статья $i', 1);"
      echo "INSERT INTO article_tag (article_id, tag_id) VALUES ($i, 1);"
    done
  } >"$work/data.sql"
  db_port=$(free_port)
  "$root/scripts/mariadb.sh" start "$work/db" "$db_port" korvanta_attack attack attack \
    "$root/db/schema.sql" "$work/data.sql" >/dev/null
}

# Starts the server with the database's settings and the given extra lines (a
# server started before is stopped first).
start_server() {
  if [[ -n "${server_pid:-}" ]]; then
    kill -9 "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
  mkdir -p "$work/root/cmd/app" "$work/root/internal" "$work/root/config"
  ln -sfn "$root/internal/templates" "$work/root/internal/templates"
  ln -sfn "$root/web" "$work/root/web"
  app_port=$(free_port)
  {
    printf '%s\n' "APP_PORT=$app_port" DB_HOST=127.0.0.1 "DB_PORT=$db_port" \
      DB_NAME=korvanta_attack DB_USER=attack DB_PASSWORD=attack STATIC_VERSION=1
    printf '%s\n' "$@"
  } >"$work/root/config/.env"
  (cd "$work/root/cmd/app" && exec taskset -c "$server_cpus" "$build/bin/korvanta" 2>"$work/server.log") &
  server_pid=$!
  for _ in $(seq 100); do curl -s -o /dev/null "http://127.0.0.1:$app_port/" && return; sleep 0.1; done
  echo "the server did not start" >&2
  exit 1
}

# The connections the server serves at once with default settings: its open-file
# limit less the reserve.
connection_cap() {
  local files
  files=$(awk '/Max open files/ {print $4}' "/proc/$server_pid/limits")
  local reserve=$(( files / 16 > 256 ? files / 16 : 256 ))
  echo $(( files - reserve ))
}

status_of() { awk -v k="$1:" '$1 == k {print $2}' "/proc/$server_pid/status"; }
rss_kb() { status_of VmRSS; }
threads() { status_of Threads; }
descriptors() { ls "/proc/$server_pid/fd" | wc -l; }

# Waits (at most a minute and a half) until the server holds no more descriptors
# than it did at rest, so that one attack does not count towards the next.
settle() {
  local rest=$1
  for _ in $(seq 900); do (( $(descriptors) <= rest + 16 )) && return; sleep 0.1; done
}

# "requests/s p99" of the cached main page; "failed" figures when answers were not successes.
run_wrk() {
  local out
  out=$(taskset -c "$wrk_cpus" wrk -t 2 -c 16 -d "$duration" --latency "http://127.0.0.1:$app_port/")
  if grep -qE "Non-2xx|Socket errors" <<<"$out"; then
    awk '/Requests\/sec/ {rps=$2} /^ +99%/ {p99=$2} END {print rps, p99 "(errors)"}' <<<"$out"
    return
  fi
  awk '/Requests\/sec/ {rps=$2} /^ +99%/ {p99=$2} END {print rps, p99}' <<<"$out"
}

# Runs `attack MODE COUNT HOLD` while wrk measures, then prints one row:
# name, requests/s and p99 under the attack, and the attack's own figures.
under_attack() {
  local name=$1 mode=$2 count=$3 hold=$4 out="$work/attack-$1"
  attack "$mode" "$app_port" "$count" "$hold" >"$out" &
  local pid=$!
  for _ in $(seq 600); do grep -q ready "$out" 2>/dev/null && break; sleep 0.1; done
  local rps p99
  read -r rps p99 < <(run_wrk)
  local peak_threads peak_rss
  peak_threads=$(threads)
  peak_rss=$(rss_kb)
  wait "$pid"
  printf '%-44s %11s %9s   threads=%s rss=%skB %s\n' "$name" "$rps" "$p99" "$peak_threads" \
    "$peak_rss" "$(grep -v ready "$out" | tr '\n' ' ')"
}
