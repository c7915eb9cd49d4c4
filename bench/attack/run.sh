#!/usr/bin/env bash
# Attacks on the web frame while wrk measures the cached main page, against a
# release build with default settings (make bench runs it):
#   bench/attack/run.sh BUILD_DIR   (a release build holding bin/korvanta)
# One row per attack: requests/s and p99 of the main page under it beside the
# quiet figure; the server's threads and resident memory right after wrk; what
# became of the attack's connections, and the server's open descriptors when
# the attack was in place and when its limit had passed. Then every other
# executable bench/attack/*.sh beside this one runs with the same argument.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh" "$1"

header=("main page, cached, wrk -c16" requests/s p99 "server during wrk; the attack")
# These attacks measure the limits over all clients: they come from 127.0.0.2,
# wrk from 127.0.0.1, and the cap per client is off (one_client.sh measures it).
export SOURCE=127.0.0.2
start_database
start_server HTTP_MAX_CONNECTIONS_PER_CLIENT=0
cap=$(connection_cap)
# Warm the page cache and the allocator before the quiet figure.
taskset -c "$wrk_cpus" wrk -t 2 -c 16 -d 2s "http://127.0.0.1:$app_port/" >/dev/null
rest=$(descriptors)

printf '%-44s %11s %9s   %s\n' "${header[@]}"
read -r rps p99 < <(run_wrk)
printf '%-44s %11s %9s   threads=%s rss=%skB\n' "quiet" "$rps" "$p99" "$(threads)" "$(rss_kb)"
# The head limit is 10 s.
under_attack "slowloris, 5000 conns" slowloris 5000 15
settle "$rest"
# The idle limit is 60 s. The flood leaves room below the cap for wrk's 16
# connections; 300 more connections meanwhile find 100 places, then 503 at once.
under_attack "idle flood, $((cap - 100)) conns (cap $cap)" idle $((cap - 100)) 62 &
flood=$!
sleep 20
over=$(attack idle "$app_port" 300 3 | grep -v ready)
wait "$flood"
echo "  300 connections more during the flood: $over"
settle "$rest"
# The write limit is 30 s without progress. 600 answers are more than the
# kernel's send buffer takes, so the server's writes stall.
PIPELINED=600 under_attack "slow readers, 200 conns x 600 pipelined" slowread 200 33
settle "$rest"

# A burst of 10,000 connections; memory once they have closed.
before=$(rss_kb)
attack burst "$app_port" 10000 20 >"$work/burst"
settle "$rest"
sleep 7  # the server hands freed memory back a few seconds after a crowd has gone
after=$(rss_kb)
echo "burst of 10000 connections: $(grep -v ready "$work/burst")"
echo "  resident memory: ${before} kB before the burst, ${after} kB once it had closed"
echo "  at the end: threads=$(threads) rss=$(rss_kb)kB descriptors=$(descriptors)"

# Every POST / is an error page and an error mail, here to a mail server that
# accepts and never says a word.
silent_port=$(free_port)
/usr/bin/python3 - "$silent_port" <<'PY' &
import socket, sys
s = socket.socket()
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", int(sys.argv[1])))
s.listen(4096)
held = []
while True:
    held.append(s.accept()[0])
PY
helper_pids=$!
start_server SMTP_HOST=127.0.0.1 "SMTP_PORT=$silent_port" SMTP_USER=blog@example.org \
  SMTP_PASSWORD=secret ADMIN_EMAIL=owner@example.org HTTP_MAX_CONNECTIONS_PER_CLIENT=0
taskset -c "$wrk_cpus" wrk -t 2 -c 16 -d 2s "http://127.0.0.1:$app_port/" >/dev/null
read -r rps p99 < <(run_wrk)
printf '%-44s %11s %9s   threads=%s rss=%skB\n' "quiet, mail to a silent server" "$rps" "$p99" \
  "$(threads)" "$(rss_kb)"
under_attack "fire-and-forget error mails, 3000" fire 3000 6

cleanup
trap - EXIT
for script in "$here"/*.sh; do
  [[ "$script" == "$here/run.sh" || ! -x "$script" ]] && continue
  echo "== attack: $(basename "$script" .sh)"
  "$script" "$1"
done
