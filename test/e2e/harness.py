"""Runs the real server over a fresh demo database for the browser tests.

    site = Site(binary, source_dir, out_dir, database="korvanta_e2e_public")
    site.start()   # database loaded, server listening on site.base
    ...
    site.stop()

The database comes from the harness MariaDB described by the KEY=value file
named in $KORVANTA_mariadb_ENV. The server runs from a temporary root that
links internal/templates and web from the source tree and holds the settings
in config/.env, with the working directory <root>/cmd/app.
"""

import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

import cdp

ADMIN_USER = "admin"
ADMIN_PASSWORD = "e2e-Пароль:1"  # a ":" and non-ASCII: the guard splits at the first ":"

SKIP = 77  # the exit status CTest reads as "skipped"


_reserved_ports = []  # lock files held open: each reservation lasts as long as this process


def free_port():
    """A port for a server of this test, as the C++ tests' FreePort picks one:
    outside the kernel's range for outgoing connections (which a busy machine's
    clients take at any moment), free to bind, and reserved by a lock file in the
    folder those tests share, so that test processes side by side never pick
    the same one."""
    import fcntl
    import random
    with open("/proc/sys/net/ipv4/ip_local_port_range") as f:
        low, high = (int(x) for x in f.read().split())
    first, last = 10000, low - 1
    if last - first < 1000:
        first, last = high + 1, 65535
    folder = os.path.join(tempfile.gettempdir(), "korvanta-test-ports")
    os.makedirs(folder, exist_ok=True)
    ports = list(range(first, last + 1))
    random.shuffle(ports)
    for port in ports:
        lock = open(os.path.join(folder, "%d.lock" % port), "a")
        try:
            fcntl.flock(lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
            with socket.socket() as s:
                s.bind(("", port))
        except OSError:
            lock.close()
            continue
        _reserved_ports.append(lock)
        return port
    raise RuntimeError("no free port")


def read_env_file(path):
    settings = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            key, sep, value = line.rstrip("\n").partition("=")
            if sep:
                settings[key] = value
    return settings


def accepts(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=0.5):
            return True
    except OSError:
        return False


class Site:
    def __init__(self, binary, source_dir, out_dir, database, admin=True, copy_web=False):
        self.binary = binary
        self.copy_web = copy_web  # a copy of web in the root: uploads stay out of the source tree
        self.source_dir = source_dir
        self.out_dir = out_dir
        self.database = database
        self.admin = admin
        self.port = None
        self.base = None
        self._root = None
        self._proc = None
        self._log = None
        env_path = os.environ.get("KORVANTA_mariadb_ENV", "")
        if not env_path or not os.path.exists(env_path):
            raise RuntimeError(
                "KORVANTA_mariadb_ENV does not name the harness database's settings "
                "(run through ctest, which starts the mariadb fixture)"
            )
        self.db = read_env_file(env_path)

    # Database -----------------------------------------------------------------

    def _mariadb(self, sql, database=None):
        args = [
            "mariadb",
            "--no-defaults",
            "--protocol=TCP",
            "--host=" + self.db["DB_HOST"],
            "--port=" + self.db["DB_PORT"],
            "--user=" + self.db["DB_USER"],
            "--password=" + self.db["DB_PASSWORD"],
            "--default-character-set=utf8mb4",
        ]
        if database:
            args.append(database)
        done = subprocess.run(args, input=sql.encode(), capture_output=True, timeout=30)
        if done.returncode != 0:
            raise RuntimeError("mariadb failed: " + done.stderr.decode(errors="replace"))
        return done.stdout.decode()

    def load_database(self):
        name = self.database
        self._mariadb(
            "DROP DATABASE IF EXISTS `%s`; CREATE DATABASE `%s` CHARACTER SET utf8mb4 "
            "COLLATE utf8mb4_general_ci;" % (name, name)
        )
        for script in ("schema.sql", "demo.sql"):
            with open(os.path.join(self.source_dir, "db", script), encoding="utf-8") as f:
                self._mariadb(f.read(), database=name)

    def query(self, sql):
        """Rows of a query on the test database, as lists of texts."""
        out = self._mariadb(sql, database=self.database)
        return [line.split("\t") for line in out.splitlines()[1:]]

    # Server -------------------------------------------------------------------

    def settings(self):
        s = {
            "APP_PORT": str(self.port),
            "DB_HOST": self.db["DB_HOST"],
            "DB_PORT": self.db["DB_PORT"],
            "DB_NAME": self.database,
            "DB_USER": self.db["DB_USER"],
            "DB_PASSWORD": self.db["DB_PASSWORD"],
            "STATIC_VERSION": "1",
            "SITE_DOMAIN": "localhost",
            "GA_ENABLED": "false",
        }
        if self.admin:
            s["ADMIN_USER"] = ADMIN_USER
            s["ADMIN_PASSWORD"] = ADMIN_PASSWORD
        return s

    def start(self, timeout=30.0):
        if not os.access(self.binary, os.X_OK):
            raise RuntimeError("server binary not found: " + self.binary)
        os.makedirs(self.out_dir, exist_ok=True)
        self.load_database()
        self._root = tempfile.mkdtemp(prefix="site-", dir=self.out_dir)
        os.makedirs(os.path.join(self._root, "cmd", "app"))
        os.makedirs(os.path.join(self._root, "internal"))
        os.makedirs(os.path.join(self._root, "config"))
        os.symlink(
            os.path.join(self.source_dir, "internal", "templates"),
            os.path.join(self._root, "internal", "templates"),
        )
        if self.copy_web:
            shutil.copytree(os.path.join(self.source_dir, "web"), os.path.join(self._root, "web"),
                            ignore=shutil.ignore_patterns("uploads"))
        else:
            os.symlink(os.path.join(self.source_dir, "web"), os.path.join(self._root, "web"))
        self.port = free_port()
        self.base = "http://127.0.0.1:%d" % self.port
        with open(os.path.join(self._root, "config", ".env"), "w", encoding="utf-8") as f:
            for key, value in self.settings().items():
                f.write("%s=%s\n" % (key, value))
        log = self._log = os.path.join(self.out_dir, self.database + ".server.log")
        with open(log, "wb") as out:
            self._proc = subprocess.Popen(
                [self.binary],
                cwd=os.path.join(self._root, "cmd", "app"),
                stdout=out,
                stderr=subprocess.STDOUT,
                start_new_session=True,
            )
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            self.check_alive()
            if accepts(self.port):
                # A client that connects and leaves at once must not hurt the server.
                time.sleep(0.3)
                self.check_alive()
                return
            time.sleep(0.05)
        self.stop()
        raise RuntimeError("server did not listen on port %d in %.0f s; its log %s:\n%s"
                           % (self.port, timeout, self._log, self.log_text()))

    def log_text(self, lines=80):
        """The server's log so far: its first and its last lines."""
        try:
            with open(self._log, encoding="utf-8", errors="replace") as f:
                all_lines = f.readlines()
        except OSError as e:
            return "(no log: %s)" % e
        if len(all_lines) <= lines:
            return "".join(all_lines)
        return "".join(all_lines[:lines // 4] + ["...\n"] + all_lines[-(lines - lines // 4):])

    def check_alive(self):
        """Raises with the server's log when the server has ended."""
        if self._proc is None or self._proc.poll() is None:
            return
        status = self._proc.returncode
        self.stop()
        raise RuntimeError("server ended with status %d; its log %s:\n%s"
                           % (status, self._log, self.log_text()))

    def stop(self):
        if self._proc is not None and self._proc.poll() is None:
            # The server has no orderly shutdown: it serves until killed.
            os.killpg(self._proc.pid, signal.SIGTERM)
            try:
                self._proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                os.killpg(self._proc.pid, signal.SIGKILL)
                self._proc.wait(timeout=5)
        self._proc = None
        if self._root:
            shutil.rmtree(self._root, ignore_errors=True)
            self._root = None

    def url(self, path):
        return self.base + path


class SiteCase(unittest.TestCase):
    """A test case with one running site and one browser for the whole class.

    Subclasses set DATABASE, ADMIN (whether the site has an administration area),
    COPY_WEB (whether the site writes into a copy of web) and LOG (the browser's
    log file name), and may override browser_ready."""

    DATABASE = None
    ADMIN = True
    COPY_WEB = False
    LOG = "chromium.log"

    @classmethod
    def setUpClass(cls):
        binary, source, out = cls.args
        cls.out = out
        cls.site = Site(binary, source, out, database=cls.DATABASE, admin=cls.ADMIN,
                        copy_web=cls.COPY_WEB)
        cls.site.start()
        try:
            cls.browser = cdp.Browser(os.path.join(out, cls.LOG))
            cls.browser_ready(cls.browser)
        except BaseException:
            cls.site.stop()
            raise

    @classmethod
    def browser_ready(cls, browser):
        pass

    @classmethod
    def tearDownClass(cls):
        if getattr(cls, "browser", None):
            cls.browser.close()
        if getattr(cls, "site", None):
            cls.site.stop()

    def open(self, path, width=1280, height=900, mobile=False):
        """Opens a page of the site; self.status is the document's HTTP status."""
        b = self.browser
        b.resize(width, height, mobile)
        mark = len(b.events)
        b.navigate(self.site.url(path))
        self.status = b.document_status(mark)
        self.site.check_alive()
        self.assert_accessible()
        return b

    def assert_accessible(self):
        """Fails on anything axe-core finds on the open page."""
        found = axe_violations(self.browser)
        self.assertEqual(found, [], "axe-core on %s" % self.browser.url())


AXE_SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                          "node_modules", "axe-core", "axe.min.js")
_axe_source = None


def axe_violations(browser):
    """The accessibility violations axe-core finds on the open page, each as
    "rule: selector, selector" (empty when there are none). A document that is
    not HTML (a plain-text answer shown by the browser) has none."""
    global _axe_source
    if browser.evaluate("document.contentType") != "text/html":
        return []
    if _axe_source is None:
        with open(AXE_SCRIPT, encoding="utf-8") as f:
            _axe_source = f.read()
    if not browser.evaluate("typeof window.axe === 'object'"):
        browser.evaluate(_axe_source + "\n;true")
    return browser.evaluate(
        "axe.run(document, {resultTypes: ['violations']}).then(r => r.violations.map("
        "v => v.id + ': ' + v.nodes.map(n => n.target.join(' ')).join(', ')))",
        timeout=60)


def parse_args(argv):
    """binary source_dir out_dir, as CTest passes them."""
    if len(argv) != 4:
        sys.stderr.write("usage: %s SERVER_BINARY SOURCE_DIR OUT_DIR\n" % argv[0])
        sys.exit(2)
    return argv[1], os.path.abspath(argv[2]), os.path.abspath(argv[3])


class Deadline(KeyboardInterrupt):
    """The whole run took too long. Derived from KeyboardInterrupt so that
    unittest stops at once instead of going on with the next test."""


def run(case, seconds=120):
    """Runs the tests of one TestCase class as CTest expects them: case.args
    holds the command line, the exit status is 0, 1 or SKIP, and the run ends
    after seconds with the class's tearDownClass having stopped everything."""
    import cdp

    case.args = parse_args(sys.argv)
    missing = cdp.missing_prerequisite()
    if missing:
        print("%s: browser tests skipped" % missing)
        return SKIP
    os.makedirs(case.args[2], exist_ok=True)

    def expire(signum, frame):
        raise Deadline("browser tests ran longer than %d s" % seconds)

    signal.signal(signal.SIGALRM, expire)
    signal.alarm(seconds)
    try:
        suite = unittest.defaultTestLoader.loadTestsFromTestCase(case)
        result = unittest.TextTestRunner(verbosity=2).run(suite)
        return 0 if result.wasSuccessful() else 1
    except Deadline as e:
        print(e)
        case.tearDownClass()
        return 1
    finally:
        signal.alarm(0)
