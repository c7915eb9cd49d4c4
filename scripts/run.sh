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
  scripts/mariadb.sh start "$datadir" "$(setting DB_PORT)" "$(setting DB_NAME)" \
    "$(setting DB_USER)" "$(setting DB_PASSWORD)" db/schema.sql db/demo.sql
  # A database made by an older schema is brought up to date, and the search index
  # filled for the demo articles (and any loaded by hand).
  for f in db/migrations/*.sql; do
    mariadb --no-defaults --socket="$datadir/mysqld.sock" --default-character-set=utf8mb4 \
      "$(setting DB_NAME)" <"$f"
  done
  (cd cmd/app && ../../build/bin/korvanta -reindex >/dev/null)
fi

port=$(setting APP_PORT)
user=$(setting ADMIN_USER)
echo "Korvanta serves http://localhost:${port}/"
if [[ -n "$user" && -n "$(setting ADMIN_PASSWORD)" ]]; then
  echo "Administration: http://localhost:${port}/admin as '${user}'; the password is ADMIN_PASSWORD in $envf"
fi
echo "Ctrl-C stops the server."
cd cmd/app
# The server runs as a child, so that this script outlives it: Ctrl-C reaches the
# server and the script alike, and the script passes SIGTERM on; the server then
# finishes the requests under way and exits, and the database stops after it.
../../build/bin/korvanta &
server=$!
trap 'kill -TERM "$server" 2>/dev/null || true' INT TERM
status=0
wait "$server" || status=$?
# A signal cuts the first wait short; the second one gives the server's own status.
if ((status > 128)); then
  status=0
  wait "$server" || status=$?
fi
exit "$status"
