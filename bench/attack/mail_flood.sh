#!/usr/bin/env bash
# One anonymous client floods the blog with requests that end in a mailed error
# (PUT on the main page: 405), against the local SMTP server: once with the mail
# limits off (MAIL_REPEAT_SECONDS=0, every error mailed) and once with the
# defaults, each with a mail server that answers and one that accepts and never
# answers. Prints, side by side, the requests answered, the mails sent per
# minute and the server's resident memory afterwards.
#   bench/attack/mail_flood.sh BUILD_DIR   (a build holding bin/korvanta; builds nothing)
# Settings: DURATION (seconds, 10), CONNS (16), SERVER_CPUS (0-3), WRK_CPUS (8-11).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:?build dir}" && pwd)
[[ -x "$build/bin/korvanta" ]] || { echo "no $build/bin/korvanta: build it first" >&2; exit 1; }
duration=${DURATION:-10}
conns=${CONNS:-16}
server_cpus=${SERVER_CPUS:-0-3}
wrk_cpus=${WRK_CPUS:-8-11}
work=$(mktemp -d /tmp/korvanta-attack-mail.XXXXXX)

free_port() { /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

cleanup() {
  [[ -n "${server_pid:-}" ]] && kill "$server_pid" 2>/dev/null || true
  "$root/scripts/smtp-service.sh" stop "$work/smtp" >/dev/null 2>&1 || true
  "$root/scripts/mariadb.sh" stop "$work/db" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

db_port=$(free_port)
"$root/scripts/mariadb.sh" start "$work/db" "$db_port" korvanta_attack attack attack \
  "$root/db/schema.sql" >/dev/null
"$root/scripts/smtp-service.sh" start "$work/smtp" >/dev/null
smtp() { sed -n "s/^$1=//p" "$work/smtp/env"; }

mkdir -p "$work/root/cmd/app" "$work/root/internal" "$work/root/config"
ln -s "$root/internal/templates" "$work/root/internal/templates"
ln -s "$root/web" "$work/root/web"
echo 'wrk.method = "PUT"' >"$work/put.lua"

# run_case LABEL SMTP_PORT MAIL_REPEAT_SECONDS: prints one row of the table.
run_case() {
  local app_port
  app_port=$(free_port)
  cat >"$work/root/config/.env" <<ENV
APP_PORT=$app_port
DB_HOST=127.0.0.1
DB_PORT=$db_port
DB_NAME=korvanta_attack
DB_USER=attack
DB_PASSWORD=attack
SMTP_HOST=127.0.0.1
SMTP_PORT=$2
SMTP_USER=$(smtp SMTP_USER)
SMTP_PASSWORD=$(smtp SMTP_PASSWORD)
ADMIN_EMAIL=owner@example.org
SITE_DOMAIN=attack.test
MAIL_REPEAT_SECONDS=$3
ENV
  (cd "$work/root/cmd/app" && exec taskset -c "$server_cpus" "$build/bin/korvanta" 2>"$work/stderr") &
  server_pid=$!
  for _ in $(seq 100); do curl -s -o /dev/null "http://127.0.0.1:$app_port/" && break; sleep 0.1; done
  local before after out answered rss
  before=$(find "$work/smtp/mailbox" -name '*.eml' | wc -l)
  out=$(taskset -c "$wrk_cpus" wrk -t 2 -c "$conns" -d "${duration}s" --timeout 40s \
    -s "$work/put.lua" "http://127.0.0.1:$app_port/")
  sleep 1  # mails still in flight
  after=$(find "$work/smtp/mailbox" -name '*.eml' | wc -l)
  answered=$(awk '/requests in/ {print $1}' <<<"$out")
  rss=$(awk '/VmRSS/ {printf "%.0f", $2 / 1024}' "/proc/$server_pid/status")
  kill "$server_pid"
  wait "$server_pid" 2>/dev/null || true
  server_pid=
  printf '%-34s %10s %12s %10s %8s\n' "$1" "$answered" \
    "$(( (after - before) * 60 / duration ))" "$(wc -l <"$work/stderr")" "$rss"
}

echo "PUT / for ${duration} s over $conns connections"
printf '%-34s %10s %12s %10s %8s\n' case answered mails/min log_lines rss_MB
run_case "mail server answers, limits off" "$(smtp SMTP_PORT)" 0
run_case "mail server answers, limits on" "$(smtp SMTP_PORT)" 60
run_case "mail server silent, limits off" "$(smtp SMTP_PORT_SILENT)" 0
run_case "mail server silent, limits on" "$(smtp SMTP_PORT_SILENT)" 60
