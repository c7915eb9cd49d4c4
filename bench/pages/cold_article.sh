#!/usr/bin/env bash
# Cold article pages: servers over a database of 2,000 articles, so that each request below
# finds its article outside the page cache. The first request of a server reads the
# sidebar's lists as well; the rest share them, and each costs what an article page's miss
# costs (the statements counted by the database). A new spelling of a stored article finds
# the stored page after its read. The client is a bare socket on one keep-alive connection,
# so that little of the time is its own; the cached page through the same client gives the
# floor of client and loopback. The CPU time the server and the database spent per cold page
# varies less than the times when other work shares the machine.
#
# Given several builds (a change and what it changes, say), the builds take turns, a fresh
# server each round, and each figure is over every round's requests.
#   bench/pages/cold_article.sh BUILD_DIR [BUILD_DIR...]   (release builds holding bin/korvanta)
#   SERVER_CPUS (0-1), ROUNDS (3), ENCODING (the requests' Accept-Encoding; none by default)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
builds=()
for b in "$@"; do builds+=("$(cd "$b" && pwd)"); done
((${#builds[@]})) || { echo "usage: $0 BUILD_DIR [BUILD_DIR...]" >&2; exit 2; }
server_cpus=${SERVER_CPUS:-0-1}
rounds=${ROUNDS:-3}
work=$(mktemp -d /tmp/korvanta-bench-cold.XXXXXX)

free_port() { /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

cleanup() {
  [[ -n "${server_pid:-}" ]] && kill "$server_pid" 2>/dev/null || true
  "$root/scripts/mariadb.sh" stop "$work/db" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

{
  echo "SET NAMES utf8mb4;"
  echo "INSERT INTO tag (id, tag, url) VALUES (1, 'Алгоритмы', 'algoritmy'), (2, 'Заметки', 'zametki');"
  echo "INSERT INTO article (id, url, publish_time, title, text, preview_text, meta_keywords, meta_desc, is_active) VALUES"
  for i in $(seq 1 2000); do
    sep=","; [[ $i == 2000 ]] && sep=";"
    echo "($i, 'cold-$i', DATE_ADD('2020-01-01', INTERVAL $i HOUR), 'Статья $i', '$(printf '<p>Абзац текста статьи, достаточно длинный, чтобы страница весила как настоящая. %.0s' $(seq 1 20))</p>', 'Описание $i', 'статья', 'Описание статьи $i', 1)$sep"
  done
  echo "INSERT INTO article_tag (article_id, tag_id) SELECT id, id % 2 + 1 FROM article;"
} >"$work/cold.sql"
db_port=$(free_port)
"$root/scripts/mariadb.sh" start "$work/db" "$db_port" korvanta_cold bench bench \
  "$root/db/schema.sql" "$work/cold.sql" >/dev/null
sock="$work/db/mysqld.sock"

mkdir -p "$work/root/cmd/app" "$work/root/internal" "$work/root/config"
ln -s "$root/internal/templates" "$work/root/internal/templates"
ln -s "$root/web" "$work/root/web"

# One round of one build: a fresh server, then the requests; the times go to $work/times.
measure() {  # BUILD LABEL
  local port
  port=$(free_port)
  cat >"$work/root/config/.env" <<ENV
APP_PORT=$port
DB_HOST=127.0.0.1
DB_PORT=$db_port
DB_NAME=korvanta_cold
DB_USER=bench
DB_PASSWORD=bench
STATIC_VERSION=1
ENV
  (cd "$work/root/cmd/app" && exec taskset -c "$server_cpus" "$1/bin/korvanta") &
  server_pid=$!
  for _ in $(seq 100); do curl -s -o /dev/null "http://127.0.0.1:$port/article/cold-1" && break; sleep 0.1; done
  /usr/bin/python3 - "$port" "$sock" "$2" "$server_pid" "$(cat "$work/db/mysqld.pid")" \
    "${ENCODING:-}" >>"$work/times" <<'PY'
import os, socket, subprocess, sys, time
port, sock, label = int(sys.argv[1]), sys.argv[2], sys.argv[3]
coding = "Accept-Encoding: %s\r\n" % sys.argv[6] if sys.argv[6] else ""
pids = {"server": sys.argv[4], "database": sys.argv[5]}
conn = socket.create_connection(("127.0.0.1", port))
conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

def get(path):
    request = ("GET %s HTTP/1.1\r\nHost: 127.0.0.1\r\n%s\r\n" % (path, coding)).encode()
    start = time.perf_counter()
    conn.sendall(request)
    data = b""
    while b"\r\n\r\n" not in data:
        data += conn.recv(65536)
    head, _, body = data.partition(b"\r\n\r\n")
    length = next(int(line.split(b":", 1)[1]) for line in head.split(b"\r\n")
                  if line.lower().startswith(b"content-length:"))
    while len(body) < length:
        body += conn.recv(65536)
    elapsed = time.perf_counter() - start
    assert head.startswith(b"HTTP/1.1 200 "), head[:40]
    return elapsed

def executed():
    out = subprocess.run(["mariadb", "--no-defaults", "--socket=" + sock, "-N", "-e",
                          "SHOW GLOBAL STATUS LIKE 'Com_stmt_execute'"],
                         capture_output=True, text=True, check=True).stdout
    return int(out.split()[1])

def cpu(pid):  # the process's CPU time, its threads included, in microseconds
    fields = open("/proc/%s/stat" % pid).read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) * 1e6 / os.sysconf("SC_CLK_TCK")

def spelled(base, n):
    s = list(base)
    letters = [i for i, c in enumerate(base) if c.isalpha()]
    for bit, i in enumerate(letters):
        if n >> bit & 1:
            s[i] = s[i].upper()
    return "".join(s)

hits = [get("/article/cold-1") for _ in range(500)]
before = executed()
used = {k: cpu(p) for k, p in pids.items()}
cold = [get("/article/cold-%d" % i) for i in range(2, 1002)]
used = {k: (cpu(p) - used[k]) / len(cold) for k, p in pids.items()}
statements = (executed() - before) / len(cold)
aliases = [get("/article/" + spelled("cold-7", n)) for n in range(1, 16)]
aliases += [get("/article/" + spelled("cold-%d" % (i // 15 + 8), i % 15 + 1)) for i in range(985)]
for kind, times in (("cold", cold), ("alias", aliases), ("hit", hits)):
    print(label, kind, " ".join("%.1f" % (t * 1e6) for t in times))
print(label, "statements", statements)
print(label, "cpu", used["server"], used["database"])
PY
  kill "$server_pid" 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
  server_pid=
}

for r in $(seq 1 "$rounds"); do
  for i in "${!builds[@]}"; do measure "${builds[$i]}" "$i"; done
done

/usr/bin/python3 - "$work/times" "${builds[@]}" <<'PY'
import statistics, sys
rows = [line.split() for line in open(sys.argv[1])]
builds = sys.argv[2:]
names = {"cold": "cold article page (1000 articles a round)",
         "alias": "new spelling of a stored article (1000 a round)",
         "hit": "cached article page through the same client"}
for i, build in enumerate(builds):
    print(build)
    mine = [r for r in rows if r[0] == str(i)]
    for kind in ("cold", "alias", "hit"):
        times = sorted(float(t) for r in mine if r[1] == kind for t in r[2:])
        rounds = [statistics.median(float(t) for t in r[2:]) for r in mine if r[1] == kind]
        print("  %s: median %.0f us, p90 %.0f us (round medians %s)" % (
            names[kind], statistics.median(times), times[len(times) * 9 // 10],
            " ".join("%.0f" % m for m in rounds)))
    per_page = [float(r[2]) for r in mine if r[1] == "statements"]
    print("  statements per cold page: %s" % " ".join("%.2f" % s for s in per_page))
    cpu = [r[2:] for r in mine if r[1] == "cpu"]
    print("  CPU per cold page, server / database: %.0f / %.0f us (medians over the rounds)" % (
        statistics.median(float(c[0]) for c in cpu), statistics.median(float(c[1]) for c in cpu)))
PY
