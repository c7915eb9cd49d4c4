#!/usr/bin/env bash
# One client address against the bodies and the connection caps, while wrk on
# 127.0.0.1 (another client) measures the cached main page:
#   bench/attack/one_client.sh BUILD_DIR   (a release build holding bin/korvanta)
# The attacks come from 127.0.0.2: 4 MiB bodies to the main page, to the upload
# without credentials and to it with them, each body's last bytes held back and
# one byte sent every 10 s; connections held open and reopened as the server
# ends them; and requests for the main page whose clients close without
# reading. One row each: the main page's requests/s and p99 under the attack,
# the server's threads and resident memory right after wrk, and the attack's
# figures; then the server's resident memory and descriptors 5 s after it,
# beside the quiet figures. BODIES sets how many bodies each flood sends (1000).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh" "$1"
export SOURCE=127.0.0.2
bodies=${BODIES:-1000}

start_database
start_server ADMIN_USER=admin ADMIN_PASSWORD=secret
taskset -c "$wrk_cpus" wrk -t 2 -c 16 -d 2s "http://127.0.0.1:$app_port/" >/dev/null
quiet_rss=$(rss_kb)
quiet_fds=$(descriptors)

# Memory and descriptors 5 s after an attack, beside the quiet figures.
after() {
  sleep 5
  printf '  5 s after: rss=%skB (quiet %skB) descriptors=%s (quiet %s)\n' "$(rss_kb)" \
    "$quiet_rss" "$(descriptors)" "$quiet_fds"
}

printf '%-44s %11s %9s   %s\n' "main page, cached, wrk -c16" requests/s p99 \
  "server during wrk; the attack"
read -r rps p99 < <(run_wrk)
printf '%-44s %11s %9s   threads=%s rss=%skB descriptors=%s\n' "quiet" "$rps" "$p99" \
  "$(threads)" "$(rss_kb)" "$quiet_fds"
BODY_PATH=/ under_attack "body flood to the main page, $bodies x 4 MiB" bodyflood "$bodies" 25
after
BODY_PATH=/admin/image under_attack "body flood to the upload, no login" bodyflood "$bodies" 25
after
BODY_PATH=/admin/image AUTH=$(printf 'admin:secret' | base64) \
  under_attack "body flood to the upload, logged in" bodyflood "$bodies" 25
after
under_attack "connection hold, 2000 reopened" hold 2000 20
after
attack fireget "$app_port" 10000 1 >"$work/fireget"
echo "10000 main-page requests closed unread: $(grep -v ready "$work/fireget")"
after
