#!/usr/bin/env bash
# Serves the blog from a release build: writes config/.env on first run, starts the
# private MariaDB (data in .data/mariadb) unless the settings point elsewhere, and
# runs build/bin/korvanta from cmd/app. Ctrl-C (or SIGTERM to this script) stops the
# server in order, then the private database.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
envf=config/.env
datadir=.data/mariadb

free_port() {
  python3 - "$1" <<'PY'
import socket, sys
p = int(sys.argv[1])
while True:
    s = socket.socket()
    try:
        s.bind(("127.0.0.1", p)); print(p); break
    except OSError:
        p += 1
    finally:
        s.close()
PY
}

if [[ ! -f "$envf" ]]; then
  mkdir -p config
  umask 077
  db_port=$(free_port 3307)
  cat >"$envf" <<ENV
# Settings of the blog server: KEY=value, one per line (see README.md).
# APP_HOST=127.0.0.1 serves this machine only; empty serves every address.
APP_HOST=127.0.0.1
APP_PORT=8080
DB_HOST=127.0.0.1
DB_PORT=$db_port
DB_NAME=korvanta
DB_USER=korvanta
DB_PASSWORD=$(openssl rand -hex 16)
SMTP_HOST=
SMTP_PORT=
SMTP_USER=
SMTP_PASSWORD=
ADMIN_EMAIL=
ADMIN_USER=admin
ADMIN_PASSWORD=$(openssl rand -base64 24 | tr -d '/+=' | cut -c1-20)
STATIC_VERSION=1
GA_ENABLED=false
SITE_DOMAIN=localhost
# make run starts a private MariaDB for the DB_* settings above; set 0 to use your own server.
PRIVATE_DB=1
ENV
  echo "Wrote $envf"
fi

setting() { grep -E "^$1=" "$envf" | tail -n 1 | cut -d= -f2 || true; }

if [[ "$(setting PRIVATE_DB)" == 1 ]]; then
  cleanup() { "$root/scripts/mariadb.sh" stop "$root/$datadir"; }
  trap cleanup EXIT
  if [[ ! -d "$datadir/data/mysql" ]]; then
    echo "Starting a private MariaDB in $datadir for the first time (a few seconds)..."
  fi
  scripts/mariadb.sh start "$datadir" "$(setting DB_PORT)" "$(setting DB_NAME)" \
    "$(setting DB_USER)" "$(setting DB_PASSWORD)" db/schema.sql db/demo.sql
  # A database made by an older schema gets what it lacks; each migration may run again.
  for f in db/migrations/*.sql; do
    mariadb --no-defaults --socket="$root/$datadir/mysqld.sock" --default-character-set=utf8mb4 \
      "$(setting DB_NAME)" <"$f"
  done
  # The search index is filled when articles lack their entry (the demo's on the first
  # run, and any loaded by hand).
  unindexed=$(mariadb --no-defaults --socket="$root/$datadir/mysqld.sock" -N "$(setting DB_NAME)" \
    -e "SELECT COUNT(*) FROM article a LEFT JOIN article_search s ON s.article_id = a.id WHERE s.article_id IS NULL")
  if [[ "$unindexed" != 0 ]]; then
    (cd cmd/app && ../../build/bin/korvanta -reindex >/dev/null)
  fi
fi

host=$(setting APP_HOST)
port=$(setting APP_PORT)
shown=${host:-localhost}
[[ "$shown" == 0.0.0.0 ]] && shown=localhost
listens() { (exec 3<>"/dev/tcp/${host:-127.0.0.1}/$port") 2>/dev/null; }
if [[ -n "$port" ]] && listens; then
  echo "Port $port on ${host:-every address} is taken by another program: set APP_PORT in $envf to a free port." >&2
  exit 1
fi
cd cmd/app
# The server runs as a child, so that this script outlives it: Ctrl-C reaches the
# server and the script alike, and the script passes SIGTERM on; the server then
# finishes the requests under way and exits, and the database stops after it.
../../build/bin/korvanta &
server=$!
trap 'kill -TERM "$server" 2>/dev/null || true' INT TERM
# Says where it serves once it does; a server that ends first has said why.
for _ in $(seq 1 300); do
  kill -0 "$server" 2>/dev/null || break
  if listens; then
    echo "Korvanta serves http://${shown}:${port}/"
    user=$(cd "$root" && setting ADMIN_USER)
    if [[ -n "$user" && -n "$(cd "$root" && setting ADMIN_PASSWORD)" ]]; then
      echo "Administration: http://${shown}:${port}/admin as '${user}'; the password is ADMIN_PASSWORD in $envf"
    fi
    echo "Ctrl-C stops the server."
    break
  fi
  sleep 0.1
done
status=0
wait "$server" || status=$?
# A signal cuts the first wait short; the second one gives the server's own status.
if ((status > 128)); then
  status=0
  wait "$server" || status=$?
fi
exit "$status"
