#!/usr/bin/env bash
# Services for the test run, started and stopped by CTest fixtures.
#
#   scripts/test-service.sh mariadb start|stop DIR
#       A private MariaDB on a free loopback port, with the schema loaded into
#       the database korvanta_test. The user may also create databases named
#       korvanta_* (one per test binary). DIR/env receives KEY=value lines:
#       DB_HOST DB_PORT DB_NAME DB_USER DB_PASSWORD DB_SOCKET DB_SCHEMA.
#   scripts/test-service.sh smtp start|stop DIR
#       A local SMTP server (see scripts/smtp-server.py); DIR/env receives its settings.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
svc=${1:?service}
cmd=${2:?start or stop}
dir=${3:?folder}

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

case "$svc/$cmd" in
mariadb/start)
  "$here/mariadb.sh" stop "$dir" || true
  rm -rf "$dir"
  mkdir -p "$dir"
  port=$(free_port)
  password=$(openssl rand -hex 16)
  "$here/mariadb.sh" start "$dir" "$port" korvanta_test korvanta "$password" "$root/db/schema.sql"
  mariadb --no-defaults --socket="$dir/mysqld.sock" <<SQL
GRANT ALL PRIVILEGES ON \`korvanta\\_%\`.* TO 'korvanta'@'127.0.0.1';
GRANT ALL PRIVILEGES ON \`korvanta\\_%\`.* TO 'korvanta'@'localhost';
SQL
  cat >"$dir/env" <<ENV
DB_HOST=127.0.0.1
DB_PORT=$port
DB_NAME=korvanta_test
DB_USER=korvanta
DB_PASSWORD=$password
DB_SOCKET=$dir/mysqld.sock
DB_SCHEMA=$root/db/schema.sql
ENV
  ;;
mariadb/stop)
  "$here/mariadb.sh" stop "$dir"
  ;;
smtp/start | smtp/stop)
  exec "$here/smtp-service.sh" "$cmd" "$dir"
  ;;
*)
  echo "usage: $0 mariadb|smtp start|stop DIR" >&2
  exit 2
  ;;
esac
