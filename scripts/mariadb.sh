#!/usr/bin/env bash
# A private MariaDB server whose data lives in a folder of our own.
#
#   scripts/mariadb.sh start DIR PORT DB USER PASSWORD [SQL_FILE...]
#       Initialises DIR on first use (creating the database, the user with the
#       password, and loading the SQL files into it), then starts the server on
#       127.0.0.1:PORT and waits until it answers. Re-uses DIR when it exists.
#   scripts/mariadb.sh stop DIR
#       Stops the server started in DIR (no error when none runs).
#
# The server's own socket is DIR/mysqld.sock; the administrator of the private
# server is the operating-system user who started it (socket authentication).
set -euo pipefail

cmd=${1:?start or stop}
dir=${2:?data folder}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
sock="$dir/mysqld.sock"
# Temporary tables go to a folder of the server's own: servers started side by side by the
# tests would otherwise share /tmp, and one's clean-up can take another's files.
mkdir -p "$dir/tmp"
pidf="$dir/mysqld.pid"

running() { [[ -f "$pidf" ]] && kill -0 "$(cat "$pidf")" 2>/dev/null; }

case "$cmd" in
start)
  port=${3:?port}
  db=${4:?database}
  user=${5:?user}
  password=${6:?password}
  shift 6
  fresh=0
  if [[ ! -d "$dir/data/mysql" ]]; then
    fresh=1
    mkdir -p "$dir/data"
    mariadb-install-db --no-defaults --datadir="$dir/data" --tmpdir="$dir/tmp" --user="$(id -un)" \
      --auth-root-authentication-method=socket --skip-test-db >"$dir/install.log" 2>&1 ||
      { cat "$dir/install.log" >&2; exit 1; }
  fi
  if ! running; then
    # setsid keeps the server out of the caller's process group, so a Ctrl-C
    # reaches the caller, which then stops the server in order.
    setsid mariadbd --no-defaults --datadir="$dir/data" --tmpdir="$dir/tmp" --socket="$sock" \
      --pid-file="$pidf" \
      --port="$port" --bind-address=127.0.0.1 --user="$(id -un)" \
      --character-set-server=utf8mb4 --collation-server=utf8mb4_general_ci \
      --innodb-buffer-pool-size=64M --innodb-log-file-size=16M --skip-log-bin \
      --log-error="$dir/error.log" </dev/null >/dev/null 2>&1 &
    for _ in $(seq 1 300); do
      mariadb-admin --no-defaults --socket="$sock" ping >/dev/null 2>&1 && break
      sleep 0.1
    done
    mariadb-admin --no-defaults --socket="$sock" ping >/dev/null 2>&1 ||
      { echo "MariaDB did not start; see $dir/error.log" >&2; tail -n 20 "$dir/error.log" >&2; exit 1; }
  fi
  if [[ $fresh == 1 ]]; then
    esc_pw=${password//\\/\\\\}
    esc_pw=${esc_pw//\'/\\\'}
    mariadb --no-defaults --socket="$sock" <<SQL
CREATE DATABASE IF NOT EXISTS \`$db\` CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci;
CREATE USER IF NOT EXISTS '$user'@'127.0.0.1' IDENTIFIED BY '$esc_pw';
CREATE USER IF NOT EXISTS '$user'@'localhost' IDENTIFIED BY '$esc_pw';
GRANT ALL PRIVILEGES ON \`$db\`.* TO '$user'@'127.0.0.1';
GRANT ALL PRIVILEGES ON \`$db\`.* TO '$user'@'localhost';
SQL
    for f in "$@"; do
      mariadb --no-defaults --socket="$sock" --default-character-set=utf8mb4 "$db" <"$f"
    done
  fi
  ;;
stop)
  if running; then
    pid=$(cat "$pidf")
    mariadb-admin --no-defaults --socket="$sock" shutdown >/dev/null 2>&1 || kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  fi
  ;;
*)
  echo "usage: $0 start|stop DIR ..." >&2
  exit 2
  ;;
esac
