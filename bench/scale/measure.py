#!/usr/bin/python3
"""The figures bench/scale/run.sh reports that wrk cannot give.

    measure.py pages PORT PATH...   per page: bytes, cold and cached median milliseconds
    measure.py articles PORT N   cold article pages once the fill's shared lists are read:
                                 the median milliseconds of 50 articles among statya-1..N
    measure.py edits PORT MYSQL_SOCKET COUNT PERIOD ARTICLE_ID URL
        edits the article COUNT times, PERIOD seconds apart, and prints the statements the
        database executed per change and the milliseconds until each new title was served

A cold request follows an administration change (a tag added), which empties the page cache;
each figure is the median of five. Requests go over one keep-alive connection.
"""
import base64
import http.client
import statistics
import subprocess
import sys
import time
import urllib.parse

AUTH = {"Authorization": "Basic " + base64.b64encode(b"admin:secret").decode()}
changes = 0


def connect(port):
    return http.client.HTTPConnection("127.0.0.1", port, timeout=60)


def get(conn, path, headers=None):
    h = dict(AUTH) if path.startswith("/admin") else {}
    h.update(headers or {})
    start = time.perf_counter()
    conn.request("GET", path, headers=h)
    r = conn.getresponse()
    body = r.read()
    elapsed = (time.perf_counter() - start) * 1000
    if r.status != 200:
        raise SystemExit(f"{path}: status {r.status}")
    return body, elapsed


def post(conn, path, form):
    global changes
    h = dict(AUTH)
    h["Content-Type"] = "application/x-www-form-urlencoded"
    conn.request("POST", path, body=urllib.parse.urlencode(form), headers=h)
    r = conn.getresponse()
    r.read()
    if r.status not in (302, 303):
        raise SystemExit(f"POST {path}: status {r.status}")


def flush(conn):
    global changes
    changes += 1
    n = f"{time.time_ns()}"
    post(conn, "/admin/tag/add", {"tag": "Сброс " + n, "url": "flush-" + n})


def pages(port, paths):
    conn = connect(port)
    print(f"{'page':48} {'bytes':>11} {'cold_ms':>9} {'cached_ms':>10}")
    for path in paths:
        cold = []
        for _ in range(5):
            flush(conn)
            body, ms = get(conn, path)
            cold.append(ms)
        cached = [get(conn, path)[1] for _ in range(20)]
        print(f"{path:48} {len(body):>11,} {statistics.median(cold):>9.2f} "
              f"{statistics.median(cached):>10.3f}")


def articles(port, n):
    conn = connect(port)
    flush(conn)
    get(conn, "/article/statya-1")  # reads the sidebar's lists for the fill
    times = [get(conn, f"/article/statya-{2 + k * (n - 2) // 50}")[1] for k in range(50)]
    print(f"cold article, the lists shared: median {statistics.median(times):.2f} ms, "
          f"p90 {statistics.quantiles(times, n=10)[-1]:.2f} ms")


def executed(sock):
    out = subprocess.run(["mariadb", "--no-defaults", f"--socket={sock}", "-N", "-e",
                          "SHOW GLOBAL STATUS LIKE 'Com_stmt_execute'"],
                         capture_output=True, text=True, check=True).stdout
    return int(out.split()[1])


def edits(port, sock, count, period, article_id, url):
    conn = connect(port)
    poll = connect(port)
    waits = []
    before = executed(sock)
    for k in range(count):
        time.sleep(period)
        title = f"Правка номер {k} {time.time_ns()}"
        form = {"title": title, "image": "/img/demo-1.svg", "url": url, "text": "<p>Новый текст</p>",
                "preview_text": "Превью", "meta_keywords": "", "meta_description": "",
                "is_active": "on", "publish_time": "2026-01-01", "tag": "1"}
        post(conn, f"/admin/article/edit/{article_id}", form)
        saved = time.perf_counter()
        while title.encode() not in get(poll, f"/article/{url}")[0]:
            pass
        waits.append((time.perf_counter() - saved) * 1000)
    after = executed(sock)
    print(f"statements per change {(after - before) / count:.1f}, new text served after "
          f"median {statistics.median(waits):.1f} ms, max {max(waits):.1f} ms")


if sys.argv[1] == "pages":
    pages(int(sys.argv[2]), sys.argv[3:])
elif sys.argv[1] == "articles":
    articles(int(sys.argv[2]), int(sys.argv[3]))
else:
    edits(int(sys.argv[2]), sys.argv[3], int(sys.argv[4]), float(sys.argv[5]), sys.argv[6],
          sys.argv[7])
