#!/usr/bin/env bash
# One node of a private Galera cluster on loopback (Debian's galera-4), its data
# in a folder of its own.
#
#   scripts/galera.sh start DIR NAME CLUSTER PORT GCOMM IST SST PEERS [new]
#       Starts the node NAME of cluster CLUSTER: MariaDB on 127.0.0.1:PORT, group
#       communication on GCOMM, incremental state transfer on IST and full state
#       transfer (rsync) on SST. PEERS are the GCOMM ports of every node, comma
#       separated. With "new" the node starts the cluster (a fresh DIR is
#       initialised first); otherwise it joins it, taking the state it misses from
#       another node. A node that was killed recovers its last position first, so
#       that it rejoins with the writes it missed only. Waits until the node is
#       synced with the cluster and answers.
#   scripts/galera.sh stop DIR
#       Stops the node started in DIR (no error when none runs).
#   scripts/galera.sh clone FROM DIR
#       Gives a new node in DIR the data of the stopped node in FROM, so that it
#       joins with the cluster's state and needs no full state transfer (whose
#       rsync daemon, run as root, cannot write the data folder).
#
# The node's own socket is DIR/mysqld.sock; its administrator is the
# operating-system user who started it (socket authentication). The failure
# detection is quicker than Galera's defaults, so that a stopped node is left
# behind within a few seconds.
set -euo pipefail

cmd=${1:?start, stop or clone}
dir=${2:?data folder}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
sock="$dir/mysqld.sock"
pidf="$dir/mysqld.pid"
mkdir -p "$dir/tmp"

running() { [[ -f "$pidf" ]] && kill -0 "$(cat "$pidf")" 2>/dev/null; }
sql() { mariadb --no-defaults --socket="$sock" -N -B -e "$1" 2>/dev/null; }
status() { sql "SHOW GLOBAL STATUS LIKE '$1'" | cut -f2; }

case "$cmd" in
start)
  name=${3:?node name}
  cluster=${4:?cluster name}
  port=${5:?port}
  gcomm=${6:?group port}
  ist=${7:?ist port}
  sst=${8:?sst port}
  peers=${9:?peer ports}
  new=${10:-}
  running && exit 0
  address="gcomm://"
  for p in ${peers//,/ }; do address+="127.0.0.1:$p,"; done
  address=${address%,}
  if [[ $new == new && ! -d "$dir/data/mysql" ]]; then
    mkdir -p "$dir/data"
    mariadb-install-db --no-defaults --datadir="$dir/data" --tmpdir="$dir/tmp" --user="$(id -un)" \
      --auth-root-authentication-method=socket --skip-test-db >"$dir/install.log" 2>&1 ||
      { cat "$dir/install.log" >&2; exit 1; }
  fi
  mkdir -p "$dir/data"
  # The state transfer's rsync daemon, started by root, writes as nobody.
  [[ $(id -u) == 0 ]] && chmod 0777 "$dir/data"
  args=(
    --no-defaults --datadir="$dir/data" --tmpdir="$dir/tmp" --socket="$sock" --pid-file="$pidf"
    --port="$port" --bind-address=127.0.0.1 --user="$(id -un)"
    --character-set-server=utf8mb4 --collation-server=utf8mb4_general_ci
    --innodb-buffer-pool-size=64M --innodb-log-file-size=16M
    --binlog-format=ROW --default-storage-engine=InnoDB --innodb-autoinc-lock-mode=2
    --innodb-flush-log-at-trx-commit=2
    --wsrep-on=ON --wsrep-provider=/usr/lib/galera/libgalera_smm.so
    --wsrep-cluster-name="$cluster" --wsrep-node-name="$name"
    --wsrep-cluster-address="$address" --wsrep-node-address="127.0.0.1:$gcomm"
    --wsrep-sst-method=rsync --wsrep-sst-receive-address="127.0.0.1:$sst"
    --wsrep-sync-wait=1
    --wsrep-provider-options="gmcast.listen_addr=tcp://127.0.0.1:$gcomm;ist.recv_addr=127.0.0.1:$ist;gcache.size=16M;gcache.recover=yes;evs.keepalive_period=PT0.5S;evs.suspect_timeout=PT2S;evs.inactive_timeout=PT3S;evs.install_timeout=PT3S;evs.inactive_check_period=PT0.5S;pc.wait_prim_timeout=PT5S"
    --log-error="$dir/error.log"
  )
  # A node killed in the middle keeps no position in grastate.dat: InnoDB has it.
  if [[ -f "$dir/data/grastate.dat" ]] && grep -q '^seqno: *-1' "$dir/data/grastate.dat"; then
    mariadbd "${args[@]}" --wsrep-recover --log-error="$dir/recover.log" </dev/null >/dev/null 2>&1 || true
    position=$(sed -n 's/.*WSREP: Recovered position: *\([^ ]*\).*/\1/p' "$dir/recover.log" | tail -n 1)
    [[ -n $position ]] && args+=(--wsrep-start-position="$position")
  fi
  [[ $new == new ]] && args+=(--wsrep-new-cluster)
  # setsid keeps the server out of the caller's process group.
  setsid mariadbd "${args[@]}" </dev/null >/dev/null 2>&1 &
  server=$!
  for _ in $(seq 1 600); do
    kill -0 "$server" 2>/dev/null || break
    [[ $(status wsrep_local_state_comment) == Synced && $(status wsrep_ready) == ON ]] && exit 0
    sleep 0.1
  done
  echo "Galera node $name did not join; see $dir/error.log" >&2
  tail -n 30 "$dir/error.log" >&2
  exit 1
  ;;
stop)
  if running; then
    pid=$(cat "$pidf")
    kill -CONT "$pid" 2>/dev/null || true
    mariadb-admin --no-defaults --socket="$sock" shutdown >/dev/null 2>&1 || kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 300); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  fi
  ;;
clone)
  from=${2:?from}
  to=${3:?to}
  rm -rf "$to/data"
  mkdir -p "$to"
  cp -a "$from/data" "$to/data"
  rm -f "$to/data/galera.cache" "$to/data/gvwstate.dat"
  sed -i 's/^safe_to_bootstrap:.*/safe_to_bootstrap: 0/' "$to/data/grastate.dat"
  ;;
*)
  echo "usage: $0 start|stop DIR ..." >&2
  exit 2
  ;;
esac
