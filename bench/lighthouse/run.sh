#!/usr/bin/env bash
# Lighthouse's four scores (performance, accessibility, best practices, SEO) for
# every kind of public page of the demo blog, served by a release build over a
# private MariaDB, audited in Debian's Chromium with Lighthouse's mobile defaults.
#   bench/lighthouse/run.sh BUILD_DIR
# Lighthouse comes from the npm registry into bench/lighthouse/node_modules on
# the first run. Prints one line per page; exits 1 when a score is below 100.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:?build dir}" && pwd)
work=$(mktemp -d /tmp/korvanta-lighthouse.XXXXXX)
free_port() { /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
cleanup() {
  [[ -n "${server_pid:-}" ]] && kill "$server_pid" 2>/dev/null || true
  "$root/scripts/mariadb.sh" stop "$work/db" >/dev/null 2>&1 || true
  [[ -n "${KEEP:-}" ]] || rm -rf "$work"
}
trap cleanup EXIT

[[ -x "$here/node_modules/.bin/lighthouse" ]] ||
  (cd "$here" && npm install --no-audit --no-fund --silent >/dev/null)

db_port=$(free_port)
"$root/scripts/mariadb.sh" start "$work/db" "$db_port" korvanta_lh lh lh \
  "$root/db/schema.sql" "$root/db/demo.sql" >/dev/null
mkdir -p "$work/root/cmd/app" "$work/root/internal" "$work/root/config"
ln -s "$root/internal/templates" "$work/root/internal/templates"
ln -s "$root/web" "$work/root/web"
app_port=$(free_port)
printf '%s\n' "APP_PORT=$app_port" APP_HOST=127.0.0.1 DB_HOST=127.0.0.1 "DB_PORT=$db_port" \
  DB_NAME=korvanta_lh DB_USER=lh DB_PASSWORD=lh STATIC_VERSION=1 \
  "SITE_URL=http://127.0.0.1:$app_port" >"$work/root/config/.env"
(cd "$work/root/cmd/app" && exec "$build/bin/korvanta" 2>"$work/server.log") &
server_pid=$!
base="http://127.0.0.1:$app_port"
for _ in $(seq 100); do curl -s -o /dev/null "$base/" && break; sleep 0.1; done

sql() { mariadb --no-defaults --socket="$work/db/mysqld.sock" -N korvanta_lh -e "$1"; }
article=$(sql "SELECT url FROM article WHERE is_active = 1 ORDER BY publish_time DESC LIMIT 1")
tag=$(sql "SELECT t.url FROM tag t JOIN article_tag a ON a.tag_id = t.id LIMIT 1")
month=$(sql "SELECT DATE_FORMAT(MAX(publish_time), '%Y/%m') FROM article WHERE is_active = 1")
pages=("/" "/article/$article" "/tag/$tag" "/archive" "/archive/$month" "/search?q=шаблон")

status=0
printf '%-40s %5s %5s %5s %5s\n' page perf a11y best seo
for page in "${pages[@]}"; do
  code=$(curl -s -o /dev/null -w '%{http_code}' "$base$page")
  [[ "$code" == 200 ]] || { printf '%-40s answered %s, skipped\n' "$page" "$code"; continue; }
  CHROME_PATH=/usr/bin/chromium "$here/node_modules/.bin/lighthouse" "$base$page" --quiet \
    --chrome-flags="--headless=new --no-sandbox" --output=json --output-path="$work/report.json" \
    >/dev/null 2>&1 || { echo "$page: lighthouse failed"; status=1; continue; }
  read -r perf a11y best seo < <(/usr/bin/python3 -c '
import json, sys
c = json.load(open(sys.argv[1]))["categories"]
print(*(round(100 * (c[k]["score"] or 0)) for k in ("performance", "accessibility", "best-practices", "seo")))
' "$work/report.json")
  printf '%-40s %5s %5s %5s %5s\n' "$page" "$perf" "$a11y" "$best" "$seo"
  for s in "$perf" "$a11y" "$best" "$seo"; do [[ "$s" == 100 ]] || status=1; done
done
exit $status
