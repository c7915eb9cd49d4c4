#!/usr/bin/env bash
# Many spellings of one article's URL: the database compares URLs without letter case, so
# every spelling finds the article. The server should keep one page for all of them (each
# spelling a small alias), stay within its cache budget, and give the memory back when an
# administration change empties the cache. Prints the resident memory before, after the
# spellings, and after the flush, with what the cache says it holds.
#   bench/attack/cache_spelling.sh BUILD_DIR   (a release build holding bin/korvanta)
#   SPELLINGS (100000), ROUNDS (2), CACHE_MAX_BYTES (64 MiB), WRK_SECONDS (30),
#   SERVER_CPUS (0-1), WRK_CPUS (8-11)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:?build dir}" && pwd)
spellings=${SPELLINGS:-100000}
rounds=${ROUNDS:-2}
server_cpus=${SERVER_CPUS:-0-1}
wrk_cpus=${WRK_CPUS:-8-11}
work=$(mktemp -d /tmp/korvanta-cache-spelling.XXXXXX)

free_port() { /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
cleanup() {
  [[ -n "${server_pid:-}" ]] && kill "$server_pid" 2>/dev/null || true
  "$root/scripts/mariadb.sh" stop "$work/db" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

url=kakrabotaetkeshstranits  # twenty-three letters: millions of spellings
cat >"$work/data.sql" <<SQL
SET NAMES utf8mb4;
INSERT INTO tag (id, tag, url) VALUES (1, 'Кэш', 'kesh');
INSERT INTO article (id, url, publish_time, title, text, preview_text, is_active) VALUES
 (1, '$url', '2025-01-01 10:00:00', 'Как работает кэш', '$(printf '<p>Абзац текста статьи. %.0s' $(seq 1 200))</p>', 'Превью', 1);
INSERT INTO article_tag (article_id, tag_id) VALUES (1, 1);
SQL
db_port=$(free_port)
"$root/scripts/mariadb.sh" start "$work/db" "$db_port" korvanta_attack attack attack \
  "$root/db/schema.sql" "$work/data.sql" >/dev/null

mkdir -p "$work/root/cmd/app" "$work/root/internal" "$work/root/config"
ln -s "$root/internal/templates" "$work/root/internal/templates"
ln -s "$root/web" "$work/root/web"
port=$(free_port)
cat >"$work/root/config/.env" <<ENV
APP_PORT=$port
DB_HOST=127.0.0.1
DB_PORT=$db_port
DB_NAME=korvanta_attack
DB_USER=attack
DB_PASSWORD=attack
ADMIN_USER=admin
ADMIN_PASSWORD=attack
CACHE_MAX_BYTES=${CACHE_MAX_BYTES:-67108864}
ENV
(cd "$work/root/cmd/app" && exec taskset -c "$server_cpus" "$build/bin/korvanta") &
server_pid=$!
for _ in $(seq 100); do curl -s -o /dev/null "http://127.0.0.1:$port/" && break; sleep 0.1; done

rss() { awk '/VmRSS/ {print $2}' "/proc/$server_pid/status"; }
cache() {
  curl -s -u admin:attack -H 'Accept: application/json' "http://127.0.0.1:$port/admin/metrics" |
    /usr/bin/python3 -c 'import json,sys; o=json.load(sys.stdin); print("%d pages, %d aliases, %d bytes" % (o["cache_pages"], o["cache_aliases"], o["cache_bytes"]))'
}
curl -sf -o /dev/null "http://127.0.0.1:$port/article/$url"
echo "before: $(rss) kB resident; cache: $(cache)"

# Spelling n of the URL: its letters in upper case where the bits of n say; each wrk thread
# takes its own share of the numbers and stops when they are used up.
cat >"$work/spell.lua" <<LUA
local url, total, threads = "$url", $spellings, 4
local counter = 0
local made = 0
function setup(thread)
  counter = counter + 1
  thread:set("id", counter)
end
function init(args)
  n = id
end
function request()
  if n > total then
    wrk.thread:stop()
  end
  local s, bits = {}, n
  for i = 1, #url do
    local c = url:sub(i, i)
    if bits % 2 == 1 then c = c:upper() end
    bits = math.floor(bits / 2)
    s[i] = c
  end
  n = n + threads
  return wrk.format("GET", "/article/" .. table.concat(s))
end
LUA
# wrk runs for its whole duration even when its threads are done: give it about enough.
for round in $(seq 1 "$rounds"); do
  taskset -c "$wrk_cpus" wrk -t 4 -c 32 -d "${WRK_SECONDS:-30}s" -s "$work/spell.lua" "http://127.0.0.1:$port/" |
    awk '/requests in/ {print "  " $0} /Non-2xx/ {print "  " $0}'
  echo "round $round, after $spellings spellings: $(rss) kB resident; cache: $(cache)"
  # An administration change empties the cache.
  curl -s -o /dev/null -u admin:attack --data-urlencode "tag=Новый $round" --data "url=new$round" \
    "http://127.0.0.1:$port/admin/tag/add"
  sleep 0.5
  echo "round $round, after an administration change: $(rss) kB resident; cache: $(cache)"
  curl -sf -o /dev/null "http://127.0.0.1:$port/article/$url"
done
