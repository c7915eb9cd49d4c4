"""A small client for the Chrome DevTools protocol over headless Chromium.

One Browser process, one page (a flat session on the browser's websocket).
Every wait is bounded: a step that does not finish within its timeout raises
CdpTimeout, so a hung page can never hang a test run.
"""

import base64
import json
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time

try:
    import websocket  # Debian's python3-websocket
except ImportError:  # the caller decides whether that means "skip"
    websocket = None

CHROMIUM = "/usr/bin/chromium"
STEP_TIMEOUT = 10.0


class CdpError(Exception):
    """A protocol command answered with an error, or a script threw."""


class CdpTimeout(CdpError):
    """A response or an event did not arrive in time."""


def missing_prerequisite():
    """Why browser tests cannot run here, or None when they can."""
    if not os.access(CHROMIUM, os.X_OK):
        return "chromium not found"
    if websocket is None:
        return "python3-websocket not found"
    return None


class Browser:
    """A headless Chromium with one open page, driven over DevTools."""

    def __init__(self, log_path, width=1280, height=900):
        self._profile = tempfile.mkdtemp(prefix="korvanta-chromium-")
        self._log_path = log_path
        self._log = open(log_path, "wb")
        args = [
            CHROMIUM,
            "--headless",
            "--disable-gpu",
            "--no-first-run",
            "--disable-background-networking",
            "--disable-component-update",
            "--disable-sync",
            "--disable-extensions",
            "--disable-default-apps",
            "--hide-scrollbars",
            "--mute-audio",
            "--lang=ru-RU",
            "--remote-debugging-address=127.0.0.1",
            "--remote-debugging-port=0",
            "--user-data-dir=" + self._profile,
            "--window-size=%d,%d" % (width, height),
        ]
        if os.geteuid() == 0:
            args.append("--no-sandbox")
        args.append("about:blank")
        # Chromium's stderr goes to a file: a pipe that nobody drains would
        # stall the browser once it fills.
        self._proc = subprocess.Popen(
            args, stdout=subprocess.DEVNULL, stderr=self._log, start_new_session=True
        )
        self._ws = None
        self._next_id = 0
        self._session = None
        self.events = []  # every event seen, in order: (method, params)
        self.requests = []  # URLs of every request the page started
        self._auth = None  # (user, password) to answer login prompts with, or False
        self._auth_tried = set()
        try:
            self._ws = websocket.create_connection(
                self._devtools_url(), timeout=STEP_TIMEOUT, suppress_origin=True
            )
            target = self.send("Target.createTarget", {"url": "about:blank"}, session=False)
            attached = self.send(
                "Target.attachToTarget",
                {"targetId": target["targetId"], "flatten": True},
                session=False,
            )
            self._session = attached["sessionId"]
            for domain in ("Page", "Runtime", "Network"):
                self.send(domain + ".enable")
            self.resize(width, height)
        except BaseException:
            self.close()
            raise

    def _devtools_url(self, timeout=20.0):
        pattern = re.compile(rb"DevTools listening on (ws://\S+)")
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            with open(self._log_path, "rb") as f:
                found = pattern.search(f.read())
            if found:
                return found.group(1).decode()
            if self._proc.poll() is not None:
                raise CdpError("chromium exited with status %d" % self._proc.returncode)
            time.sleep(0.05)
        raise CdpTimeout("chromium printed no DevTools address")

    def close(self):
        if self._ws is not None:
            try:
                self._ws.close()
            except Exception:
                pass
            self._ws = None
        if self._proc.poll() is None:
            try:
                os.killpg(self._proc.pid, signal.SIGTERM)
                self._proc.wait(timeout=5)
            except (ProcessLookupError, subprocess.TimeoutExpired):
                try:
                    os.killpg(self._proc.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                self._proc.wait(timeout=5)
        self._log.close()
        shutil.rmtree(self._profile, ignore_errors=True)

    # Protocol ---------------------------------------------------------------

    def _receive(self, deadline):
        remaining = deadline - time.monotonic()
        if remaining <= 0:
            raise CdpTimeout("no message from chromium in time")
        self._ws.settimeout(remaining)
        try:
            message = json.loads(self._ws.recv())
        except websocket.WebSocketTimeoutException:
            raise CdpTimeout("no message from chromium in time") from None
        if "method" in message:
            params = message.get("params", {})
            self.events.append((message["method"], params))
            if message["method"] == "Network.requestWillBeSent":
                self.requests.append(params["request"]["url"])
            elif message["method"] == "Fetch.requestPaused":
                self.post("Fetch.continueRequest", {"requestId": params["requestId"]})
            elif message["method"] == "Fetch.authRequired":
                self._answer_auth(params["requestId"])
        return message

    def post(self, method, params=None):
        """Sends a command without waiting for its answer (used inside event handling)."""
        self._next_id += 1
        message = {"id": self._next_id, "method": method, "params": params or {},
                   "sessionId": self._session}
        self._ws.send(json.dumps(message))

    def send(self, method, params=None, timeout=STEP_TIMEOUT, session=True):
        """Sends one command and returns its result."""
        self._next_id += 1
        # Events handled while waiting may send commands of their own (post), so
        # the answer is recognised by this command's own id.
        command_id = self._next_id
        message = {"id": command_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = self._session
        self._ws.send(json.dumps(message))
        deadline = time.monotonic() + timeout
        while True:
            reply = self._receive(deadline)
            if reply.get("id") == command_id:
                if "error" in reply:
                    raise CdpError("%s: %s" % (method, reply["error"].get("message")))
                return reply.get("result", {})

    def idle(self, seconds):
        """Lets the page run for a while, taking in its events."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            try:
                self._receive(deadline)
            except CdpTimeout:
                pass

    def wait_event(self, method, since=0, timeout=STEP_TIMEOUT):
        """Waits for an event named method among those after index since."""
        deadline = time.monotonic() + timeout
        while True:
            for name, params in self.events[since:]:
                if name == method:
                    return params
            since = len(self.events)
            self._receive(deadline)

    # Page -------------------------------------------------------------------

    def until_loaded(self, action, timeout=STEP_TIMEOUT):
        """Runs action and waits for the load event of the page it leads to."""
        mark = len(self.events)
        action()
        self.wait_event("Page.loadEventFired", since=mark, timeout=timeout)

    def navigate(self, url, timeout=STEP_TIMEOUT):
        """Opens url and returns once the page's load event has fired."""

        def go():
            result = self.send("Page.navigate", {"url": url}, timeout=timeout)
            if result.get("errorText"):
                raise CdpError("navigating to %s: %s" % (url, result["errorText"]))

        self.until_loaded(go, timeout)

    def click_and_wait(self, selector, timeout=STEP_TIMEOUT):
        """Clicks the element that selector names and waits for the next page."""
        self.until_loaded(lambda: self.click(selector), timeout)

    def evaluate(self, expression, timeout=STEP_TIMEOUT):
        """Runs a script in the page and returns its value (promises awaited)."""
        result = self.send(
            "Runtime.evaluate",
            {"expression": expression, "returnByValue": True, "awaitPromise": True},
            timeout=timeout,
        )
        if "exceptionDetails" in result:
            details = result["exceptionDetails"]
            text = details.get("exception", {}).get("description") or details.get("text")
            raise CdpError("script failed: %s" % text)
        return result["result"].get("value")

    def call(self, function, *args):
        """Calls a JavaScript function given as source with JSON arguments."""
        return self.evaluate("(%s)(%s)" % (function, ", ".join(json.dumps(a) for a in args)))

    def url(self):
        return self.evaluate("location.href")

    # Texts are an element's text content with runs of white space made one
    # blank: what the markup says, before any CSS text-transform.
    _TEXT = "e => e.textContent.replace(/\\s+/g, ' ').trim()"

    def text(self, selector):
        """The text of the first element that matches, or None."""
        return self.call(
            "s => { const e = document.querySelector(s); return e && (%s)(e); }" % self._TEXT,
            selector,
        )

    def texts(self, selector):
        """The texts of every matching element, in document order."""
        return self.call("s => Array.from(document.querySelectorAll(s), %s)" % self._TEXT, selector)

    def fill(self, selector, value):
        """Sets an input's or a textarea's value as typing would."""
        self.call(
            """(s, v) => {
                 const e = document.querySelector(s);
                 if (!e) throw new Error('no element ' + s);
                 e.focus(); e.value = v;
                 e.dispatchEvent(new Event('input', {bubbles: true}));
                 e.dispatchEvent(new Event('change', {bubbles: true}));
               }""",
            selector,
            value,
        )

    def click(self, selector):
        self.call(
            """s => {
                 const e = document.querySelector(s);
                 if (!e) throw new Error('no element ' + s);
                 e.click();
               }""",
            selector,
        )

    def click_labelled(self, selector, label):
        """Clicks the first element that matches selector and reads label."""
        self.call(
            """(s, label) => {
                 for (const e of document.querySelectorAll(s))
                   if (e.textContent.trim() === label) return e.click();
                 throw new Error('no ' + s + ' reading ' + label);
               }""",
            selector,
            label,
        )

    def select_options(self, selector, labels):
        """Makes exactly the options with these labels selected in a select."""
        missing = self.call(
            """(s, labels) => {
                 const e = document.querySelector(s);
                 if (!e) throw new Error('no element ' + s);
                 const left = new Set(labels);
                 for (const o of e.options) {
                   o.selected = left.delete(o.text.trim());
                 }
                 e.dispatchEvent(new Event('change', {bubbles: true}));
                 return Array.from(left);
               }""",
            selector,
            list(labels),
        )
        if missing:
            raise CdpError("no option %s in %s" % (missing, selector))

    def set_files(self, selector, paths):
        """Chooses files in a file input, as picking them in the dialog would
        (the input's change event fires)."""
        found = self.send("Runtime.evaluate",
                          {"expression": "document.querySelector(%s)" % json.dumps(selector)})
        object_id = found.get("result", {}).get("objectId")
        if not object_id:
            raise CdpError("no element " + selector)
        self.send("DOM.setFileInputFiles", {"files": list(paths), "objectId": object_id})

    def until(self, expression, timeout=STEP_TIMEOUT):
        """Waits until a script's value is true and returns it."""
        deadline = time.monotonic() + timeout
        while True:
            value = self.evaluate(expression)
            if value:
                return value
            if time.monotonic() >= deadline:
                raise CdpTimeout("never true: " + expression)
            self.idle(0.1)

    def selected_options(self, selector):
        return self.call(
            "s => Array.from(document.querySelector(s).selectedOptions, o => o.text.trim())",
            selector,
        )

    # Viewport, screenshots, headers ------------------------------------------

    def resize(self, width, height, mobile=False):
        self.send(
            "Emulation.setDeviceMetricsOverride",
            {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": mobile},
        )

    def screenshot(self, path):
        """Saves the visible part of the page as a PNG."""
        data = self.send("Page.captureScreenshot", {"format": "png"}, timeout=20)["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))

    def set_basic_auth(self, user, password):
        """Sends basic credentials with every later request."""
        token = base64.b64encode(("%s:%s" % (user, password)).encode()).decode()
        self.set_headers({"Authorization": "Basic " + token})

    def answer_login(self, user=None, password=None):
        """Answers the browser's login prompts from now on, as a person would:
        with these credentials once per request (a refused answer is then
        cancelled), or by cancelling when no user is given."""
        self._auth = (user, password) if user is not None else False
        self._auth_tried.clear()
        self.send("Fetch.enable", {"handleAuthRequests": True,
                                   "patterns": [{"urlPattern": "*"}]})

    def stop_answering_login(self):
        self._auth = None
        self.send("Fetch.disable")

    def _answer_auth(self, request_id):
        if self._auth and request_id not in self._auth_tried:
            self._auth_tried.add(request_id)
            user, password = self._auth
            answer = {"response": "ProvideCredentials", "username": user, "password": password}
        else:
            answer = {"response": "CancelAuth"}
        self.post("Fetch.continueWithAuth",
                  {"requestId": request_id, "authChallengeResponse": answer})

    def set_headers(self, headers):
        self.send("Network.setExtraHTTPHeaders", {"headers": headers})

    def document_status(self, since=0):
        """HTTP status of the last document response after event index since."""
        status = None
        for name, params in self.events[since:]:
            if name == "Network.responseReceived" and params.get("type") == "Document":
                status = params["response"]["status"]
        return status
