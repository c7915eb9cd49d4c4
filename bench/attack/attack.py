#!/usr/bin/python3
"""Hostile clients for the attack benchmark.

    attack.py MODE PORT COUNT HOLD

Opens COUNT connections to 127.0.0.1:PORT, prints "ready" once they are open,
keeps attacking for HOLD seconds, then prints one line of key=value figures:

  slowloris  sends a head that never ends, one more header line every second
  idle       connects and sends nothing
  fire       sends "POST /" (whose error page mails the owner) and closes at once
  slowread   asks for the main page 32 times on one connection and never reads
  burst      asks for the main page once, reads the answer and closes
  fireget    asks for the main page and closes at once without reading, COUNT times
  bodyflood  sends the head of a 4 MiB POST to BODY_PATH (/), as much of the
             body as the socket takes, then one byte every 10 s
  hold       keeps COUNT connections open, opening a new one for each the
             server ends (503 or closed), for HOLD seconds
  guess      guesses the admin password from COUNT loopback addresses in turn
             (127.1.0.0 on), CONCURRENCY (64) at once, a new connection each

"checks" counts, per minute, the guesses answered 401 (a password was checked),
"held" those answered 429 (none was), "other" any other answer or a failure.

"closed" counts the connections the server ended within HOLD, "refused" those
answered with 503 at once, and "closed_after" the median and largest time from
opening to the server's close. With SERVER_PID set, "server_fds" gives the
server's open descriptors when the attack was ready and at the end of HOLD,
before the attack lets go of its own connections. PIPELINED sets how many
requests a slow reader sends (32). SOURCE sets the loopback address the
connections come from (127.0.0.2, say), so that the measuring client, on
127.0.0.1, is another client; AUTH adds an Authorization header to bodyflood.
"""
import base64
import os
import resource
import selectors
import socket
import statistics
import sys
import threading
import time

mode, port, count, hold = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), float(sys.argv[4])
soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))

HEAD = b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n"
GET = HEAD + b"\r\n"
FIRE = b"POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n"
PIPELINED = int(os.environ.get("PIPELINED", "32"))


class Conn:
    def __init__(self, sock):
        self.sock = sock
        self.opened = time.monotonic()
        self.closed = None
        self.data = b""
        self.refused = False


SOURCE = os.environ.get("SOURCE")
BODY_PATH = os.environ.get("BODY_PATH", "/")
AUTH = os.environ.get("AUTH")


def open_conn(rcvbuf=None):
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    if rcvbuf:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, rcvbuf)
    if SOURCE:
        s.bind((SOURCE, 0))
    s.connect(("127.0.0.1", port))
    s.setblocking(False)
    return Conn(s)


def open_many(n, rcvbuf=None):
    conns = []
    for _ in range(n):
        try:
            conns.append(open_conn(rcvbuf))
        except OSError as e:
            print("connect failed after %d: %s" % (len(conns), e), file=sys.stderr)
            break
    return conns


def send(c, data):
    try:
        c.sock.send(data)
    except OSError:
        pass


def watch(conns, until, tick=None, read=True):
    """Reads what the server sends until `until`, noting when each connection ends;
    calls tick() once a second."""
    sel = selectors.DefaultSelector()
    live = 0
    for c in conns:
        if c.closed is None:
            sel.register(c.sock, selectors.EVENT_READ, c)
            live += 1
    next_tick = time.monotonic() + 1
    while live and time.monotonic() < until:
        for key, _ in sel.select(timeout=0.2):
            c = key.data
            try:
                chunk = c.sock.recv(65536) if read else b""
            except (BlockingIOError, InterruptedError):
                continue
            except OSError:
                chunk = b""
            if chunk:
                c.data += chunk
                if c.data.startswith(b"HTTP/1.1 503"):
                    c.refused = True
                continue
            c.closed = time.monotonic()
            sel.unregister(c.sock)
            live -= 1
        if tick and time.monotonic() >= next_tick:
            tick()
            next_tick += 1
    sel.close()


def server_fds():
    pid = os.environ.get("SERVER_PID")
    return len(os.listdir("/proc/%s/fd" % pid)) if pid else "?"


def report(conns, **extra):
    time.sleep(max(0.0, start + hold - time.monotonic()))
    ended = [c.closed - c.opened for c in conns if c.closed is not None]
    figures = {"opened": len(conns), "closed": len(ended),
               "refused": sum(c.refused for c in conns),
               "server_fds": "%s->%s" % (fds_ready, server_fds())}
    if ended:
        figures["closed_after"] = "%.1fs/%.1fs" % (statistics.median(ended), max(ended))
    figures.update(extra)
    print(" ".join("%s=%s" % kv for kv in figures.items()), flush=True)
    for c in conns:
        c.sock.close()


start = time.monotonic()
fds_ready = "?"


def ready():
    """HOLD counts from here."""
    global fds_ready, start
    fds_ready = server_fds()
    start = time.monotonic()
    print("ready", flush=True)


if mode == "slowloris":
    conns = open_many(count)
    for c in conns:
        send(c, HEAD)
    ready()
    watch(conns, start + hold, tick=lambda: [send(c, b"X-Slow: 1\r\n") for c in conns
                                             if c.closed is None])
    report(conns)
elif mode == "idle":
    conns = open_many(count)
    ready()
    watch(conns, start + hold)
    report(conns)
elif mode == "fire":
    sent = 0
    ready()
    for _ in range(count):
        try:
            c = open_conn()
            c.sock.setblocking(True)
            c.sock.sendall(FIRE)
            c.sock.close()
            sent += 1
        except OSError:
            pass
    time.sleep(max(0.0, start + hold - time.monotonic()))
    print("sent=%d server_fds=%s->%s" % (sent, fds_ready, server_fds()), flush=True)
elif mode == "slowread":
    conns = open_many(count, rcvbuf=4096)
    for c in conns:
        send(c, GET * PIPELINED)
    ready()
    # Nothing is read: whether the server let go shows in its descriptors.
    time.sleep(max(0.0, start + hold - time.monotonic()))
    report(conns)
elif mode == "burst":
    conns = open_many(count)
    for c in conns:
        send(c, b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n")
    ready()
    watch(conns, start + hold)
    answered = sum(c.data.startswith(b"HTTP/1.1 200") for c in conns)
    report(conns, answered=answered)
elif mode == "guess":
    CONCURRENCY = int(os.environ.get("CONCURRENCY", "64"))
    lock = threading.Lock()
    turn = [0]
    checks, held, other = {}, [0], [0]

    def guess_once(n):
        source = "127.1.%d.%d" % (n // 256 % 256, n % 256)
        auth = base64.b64encode(b"admin:guess%d" % n)
        req = (b"GET /admin/ HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Basic " + auth +
               b"\r\nConnection: close\r\n\r\n")
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        try:
            s.settimeout(10)
            s.bind((source, 0))
            s.connect(("127.0.0.1", port))
            s.sendall(req)
            return s.recv(64)[9:12]
        except OSError:
            return b""
        finally:
            s.close()

    def guesser():
        while time.monotonic() < start + hold:
            with lock:
                n = turn[0] % count
                turn[0] += 1
            status = guess_once(n)
            minute = int((time.monotonic() - start) // 60)
            with lock:
                if status == b"401":
                    checks[minute] = checks.get(minute, 0) + 1
                elif status == b"429":
                    held[0] += 1
                else:
                    other[0] += 1

    ready()
    workers = [threading.Thread(target=guesser) for _ in range(CONCURRENCY)]
    for w in workers:
        w.start()
    for w in workers:
        w.join()
    minutes = [checks.get(m, 0) for m in range(int(hold // 60) + (hold % 60 > 0))]
    print("checks=%s held=%d other=%d guesses=%d server_fds=%s->%s" % (
        "/".join(map(str, minutes)), held[0], other[0], turn[0], fds_ready, server_fds()),
        flush=True)
elif mode == "fireget":
    sent = 0
    ready()
    for _ in range(count):
        try:
            c = open_conn()
            c.sock.setblocking(True)
            c.sock.sendall(GET)
            c.sock.close()
            sent += 1
        except OSError:
            pass
    time.sleep(max(0.0, start + hold - time.monotonic()))
    print("sent=%d server_fds=%s->%s" % (sent, fds_ready, server_fds()), flush=True)
elif mode == "bodyflood":
    size = 4 * 1024 * 1024
    head = ("POST %s HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: multipart/form-data; "
            "boundary=b\r\nContent-Length: %d\r\n" % (BODY_PATH, size)).encode()
    if AUTH:
        head += b"Authorization: Basic " + AUTH.encode() + b"\r\n"
    head += b"\r\n"
    chunk = b"x" * 65536
    conns = open_many(count)
    pushed = 0
    for c in conns:
        send(c, head)
        for _ in range(size // len(chunk) - 1):  # all but the last bytes
            try:
                pushed += c.sock.send(chunk)
            except OSError:
                break
    ready()
    tick_at = [time.monotonic()]

    def trickle():
        if time.monotonic() - tick_at[0] >= 10:
            tick_at[0] = time.monotonic()
            for c in conns:
                if c.closed is None:
                    send(c, b"x")
    watch(conns, start + hold, tick=trickle)
    statuses = {}
    for c in conns:
        code = c.data[9:12].decode(errors="replace") if c.data.startswith(b"HTTP/1.1 ") else "none"
        statuses[code] = statuses.get(code, 0) + 1
    report(conns, pushed_mb=pushed >> 20,
           answers=",".join("%s:%d" % kv for kv in sorted(statuses.items())))
elif mode == "hold":
    conns = open_many(count)
    ready()
    reopened = refused = 0
    deadline = start + hold
    while time.monotonic() < deadline:
        watch(conns, min(deadline, time.monotonic() + 1))
        ended = [c for c in conns if c.closed is not None]
        refused += sum(c.refused for c in ended)
        for c in ended:
            c.sock.close()
        conns = [c for c in conns if c.closed is None]
        fresh = open_many(len(ended))
        reopened += len(fresh)
        conns += fresh
    print("held=%d reopened=%d refused=%d server_fds=%s->%s" % (
        len(conns), reopened, refused, fds_ready, server_fds()), flush=True)
    for c in conns:
        c.sock.close()
else:
    sys.exit("unknown mode " + mode)
