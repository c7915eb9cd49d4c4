#!/usr/bin/python3
"""The search page through the server on one keep-alive connection: the same
address again (cached) and, in turns, a query text of its own each time that
reads the same results (uncached: a tail of punctuation, which is no word).

    http_timer.py PORT QUERY ROUNDS
"""
import socket
import statistics
import sys
import time
import urllib.parse

port, query, rounds = int(sys.argv[1]), sys.argv[2], int(sys.argv[3])
conn = socket.create_connection(("127.0.0.1", port))
conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
reader = conn.makefile("rb")


def get(q):
    target = "/search?q=" + urllib.parse.quote(q)
    start = time.perf_counter()
    conn.sendall(("GET %s HTTP/1.1\r\nHost: bench\r\n\r\n" % target).encode())
    status = reader.readline()
    length = 0
    while True:
        line = reader.readline()
        if line in (b"\r\n", b""):
            break
        name, _, value = line.decode().partition(":")
        if name.lower() == "content-length":
            length = int(value)
    reader.read(length)
    took = (time.perf_counter() - start) * 1000
    if b" 200 " not in status:
        sys.exit("http_timer: %s for %r" % (status.decode().strip(), q))
    return took


def tail(i):
    marks = ".,;:!?"
    out = ""
    while True:
        out += marks[i % 6]
        i //= 6
        if i == 0:
            return out


get(query)
cached, uncached = [], []
for i in range(rounds):
    cached.append(get(query))
    uncached.append(get(query + " " + tail(i)))


def line(kind, ms):
    ms.sort()
    p99 = ms[min(len(ms) - 1, round(0.99 * (len(ms) - 1)))]
    print("page %-9s %-24s p50 %8.3f ms  p99 %8.3f ms" % (kind, query, statistics.median(ms), p99))


line("cached", cached)
line("uncached", uncached)
