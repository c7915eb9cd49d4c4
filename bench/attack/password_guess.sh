#!/usr/bin/env bash
# Guessing the admin password from 10,050 loopback addresses in turn, as a client
# with many addresses would: the password checks of each minute (the answers 401;
# 429 checks nothing), and, after the first minute, the cached main page's
# requests/s and p99 beside the quiet figure, what a second client sees of the
# admin area and the main page, and the server's threads and resident memory.
#   bench/attack/password_guess.sh BUILD_DIR   (a release build holding bin/korvanta)
#   ADDRESSES (10050), GUESS_SECONDS (150), CONCURRENCY (64)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/common.sh" "$1"
addresses=${ADDRESSES:-10050}
seconds=${GUESS_SECONDS:-150}

start_database
start_server ADMIN_USER=admin ADMIN_PASSWORD=the-real-one
taskset -c "$wrk_cpus" wrk -t 2 -c 16 -d 2s "http://127.0.0.1:$app_port/" >/dev/null
read -r rps p99 < <(run_wrk)
printf '%-44s %11s %9s   threads=%s rss=%skB\n' "quiet" "$rps" "$p99" "$(threads)" "$(rss_kb)"

out="$work/guess"
attack guess "$app_port" "$addresses" "$seconds" >"$out" &
pid=$!
sleep 70
read -r rps p99 < <(run_wrk)
printf '%-44s %11s %9s   threads=%s rss=%skB\n' "guessing from $addresses addresses, minute 2" \
  "$rps" "$p99" "$(threads)" "$(rss_kb)"
second() { curl -s -o /dev/null -w '%{http_code} in %{time_total}s' "$@"; }
echo "  a second client: main page $(second "http://127.0.0.1:$app_port/")," \
  "the owner's login $(second -u admin:the-real-one "http://127.0.0.1:$app_port/admin/")"
wait "$pid"
echo "  $(grep -v ready "$out")"
echo "  after: threads=$(threads) rss=$(rss_kb)kB descriptors=$(descriptors)"
