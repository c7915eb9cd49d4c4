#!/usr/bin/env python3
"""A local SMTP server for the test run, one listening port per behaviour.

    smtp-server.py DIR USER PASSWORD

Listens on 127.0.0.1, one free port per behaviour below, and writes DIR/ports.env
(SMTP_PORT_<BEHAVIOUR>=port lines) once every port listens. Every session is recorded
as DIR/sessions/NNNNNN.json (rewritten after each command, "closed" once the client has
gone) and every accepted message as DIR/mailbox/NNNNNN-K.eml: the exact bytes received
after DATA, dot-stuffing included, up to the closing ".".

Only the standard library is used. The server stops by itself after three hours.
"""

import asyncio
import base64
import itertools
import json
import os
import ssl
import sys

HOSTNAME = "localhost"
LIFETIME_SECONDS = 3 * 3600

# Each behaviour: ext (EHLO extensions; None refuses EHLO), tls_ext (those after STARTTLS),
# challenges (the LOGIN prompts), cert, auth (MAIL needs a login), refuse, and the odd ones.
LOGIN = ["Username:", "Password:"]
BEHAVIOURS = {
    # AUTH LOGIN with Username:/Password: and the 8BITMIME and SMTPUTF8 extensions.
    "plain": dict(ext=["8BITMIME", "SMTPUTF8", "AUTH LOGIN"], challenges=LOGIN, auth=True),
    # The same on a port of its own, for tests that read back whole sessions: they take the
    # CTest resource lock "smtp_sessions" so that no other session mixes in.
    "login": dict(ext=["8BITMIME", "SMTPUTF8", "AUTH LOGIN"], challenges=LOGIN, auth=True),
    # STARTTLS with a certificate for localhost signed by the test authority; AUTH under TLS only.
    "starttls": dict(ext=["8BITMIME", "STARTTLS"], tls_ext=["8BITMIME", "AUTH LOGIN"],
                     challenges=LOGIN, cert="server", auth=True),
    # The same with a self-signed certificate that nothing trusts.
    "starttls_untrusted": dict(ext=["8BITMIME", "STARTTLS"], tls_ext=["8BITMIME", "AUTH LOGIN"],
                               challenges=LOGIN, cert="untrusted", auth=True),
    # A password challenge in capitals wrapped in blanks.
    "password_blanks": dict(ext=["AUTH LOGIN"], challenges=["Username:", "  PASSWORD:  "],
                            auth=True),
    # A challenge that is neither Username: nor Password:.
    "user_name": dict(ext=["AUTH LOGIN"], challenges=["User Name:", "Password:"], auth=True),
    # Refuses every login.
    "refuse": dict(ext=["AUTH LOGIN"], challenges=LOGIN, refuse=True, auth=True),
    # Offers no AUTH and needs none.
    "noauth": dict(ext=["SIZE 10485760", "HELP"]),
    # Refuses EHLO; HELO only.
    "helo": dict(ext=None),
    # Refuses the session in a multi-line greeting.
    "busy": dict(busy=True),
    # Greets one byte every 100 ms and never ends the line (for at most 20 s).
    "trickle": dict(trickle=True),
    # Accepts the connection and never answers.
    "silent": dict(silent=True),
    # Greets with a line that is no reply, with a terminal escape and a bell in it.
    "garbled": dict(garbled=True),
}

seq = itertools.count(1)


class Session:
    def __init__(self, root, behaviour):
        self.root = root
        self.id = "%06d" % next(seq)
        self.data = {
            "id": self.id, "behaviour": behaviour, "tls": False, "hello": None,
            "commands": [], "auth": [], "auth_tls": None, "authenticated": False,
            "cancelled": False, "messages": [], "error": None, "closed": False, "sni": None,
        }

    def save(self):
        path = os.path.join(self.root, "sessions", self.id + ".json")
        with open(path + ".tmp", "w", encoding="utf-8") as f:
            json.dump(self.data, f, ensure_ascii=False)
        os.replace(path + ".tmp", path)

    def save_message(self, mail_from, rcpt, body):
        name = "%s-%d.eml" % (self.id, len(self.data["messages"]) + 1)
        with open(os.path.join(self.root, "mailbox", name), "wb") as f:
            f.write(body)
        self.data["messages"].append({"file": name, "mail_from": mail_from, "rcpt": rcpt})


def text(line):
    return line.decode("utf-8", "replace").rstrip("\r\n")


async def serve(reader, writer, root, name, rules, user, password, contexts):
    s = Session(root, name)
    s.save()
    try:
        if rules.get("silent"):
            while await reader.read(4096):
                pass
            return
        await converse(reader, writer, s, rules, user, password, contexts)
    except (ConnectionError, ssl.SSLError, asyncio.IncompleteReadError, OSError) as e:
        s.data["error"] = "%s: %s" % (type(e).__name__, e)
    finally:
        s.data["closed"] = True
        s.save()
        try:
            writer.close()
        except Exception:
            pass


async def converse(reader, writer, s, rules, user, password, contexts):
    d = s.data

    async def reply(line):
        writer.write(line.encode() + b"\r\n")
        await writer.drain()

    async def readline():
        line = await reader.readline()
        if not line:
            raise ConnectionError("client closed the connection")
        return line

    if rules.get("trickle"):
        for _ in range(200):
            writer.write(b"2")
            await writer.drain()
            await asyncio.sleep(0.1)
        return
    if rules.get("garbled"):
        writer.write(b"2x0 \x1b[2J\x07garbled\r\n")
        await writer.drain()
        await readline()  # QUIT, or the end of the connection
        return
    if rules.get("busy"):
        await reply("554-5.3.2 %s is busy" % HOSTNAME)
        await reply("554 5.3.2 try again later")
        await readline()  # QUIT, or the end of the connection
        return
    await reply("220 %s ESMTP korvanta test server" % HOSTNAME)
    mail_from, rcpt = None, []
    while True:
        raw = await readline()
        line = text(raw)
        d["commands"].append(line)
        s.save()
        verb = line.split(" ", 1)[0].upper()
        arg = line[len(verb) + 1:] if " " in line else ""
        ext = rules.get("tls_ext", rules.get("ext")) if d["tls"] else rules.get("ext")
        if verb == "EHLO":
            if ext is None:
                await reply("502 5.5.2 Error: command not recognized")
                continue
            d["hello"] = "EHLO " + arg
            lines = [HOSTNAME] + ext
            for i, l in enumerate(lines):
                await reply(("250 " if i == len(lines) - 1 else "250-") + l)
        elif verb == "HELO":
            d["hello"] = "HELO " + arg
            await reply("250 " + HOSTNAME)
        elif verb == "STARTTLS" and "STARTTLS" in (ext or []) and not d["tls"]:
            await reply("220 2.0.0 Ready to start TLS")
            try:
                await writer.start_tls(contexts[rules["cert"]])
                d["sni"] = getattr(writer.get_extra_info("ssl_object"), "korvanta_sni", None)
            except Exception as e:
                d["error"] = "tls: %s: %s" % (type(e).__name__, e)
                return
            d["tls"] = True
            d["hello"] = None
        elif verb == "AUTH" and any(e.startswith("AUTH") for e in (ext or [])):
            await login(arg, reply, readline, s, rules, user, password)
        elif verb == "MAIL":
            if rules.get("auth") and not d["authenticated"]:
                await reply("530 5.7.0 Authentication required")
                continue
            mail_from, rcpt = line[5:], []
            await reply("250 2.1.0 Ok")
        elif verb == "RCPT":
            if mail_from is None:
                await reply("503 5.5.1 Error: need MAIL command")
            elif arg.upper() in ("TO:<>", "TO:"):
                await reply("501 5.1.3 Bad recipient address syntax")
            else:
                rcpt.append(line[5:])
                await reply("250 2.1.5 Ok")
        elif verb == "DATA":
            if not rcpt:
                await reply("503 5.5.1 Error: need RCPT command")
                continue
            await reply("354 End data with <CR><LF>.<CR><LF>")
            body = bytearray()
            while True:
                chunk = await readline()
                if chunk == b".\r\n":
                    break
                body += chunk
            s.save_message(mail_from, rcpt, bytes(body))
            mail_from, rcpt = None, []
            s.save()
            await reply("250 2.0.0 Ok: queued")
        elif verb == "RSET":
            mail_from, rcpt = None, []
            await reply("250 2.0.0 Ok")
        elif verb == "NOOP":
            await reply("250 2.0.0 Ok")
        elif verb == "QUIT":
            await reply("221 2.0.0 Bye")
            return
        else:
            await reply("502 5.5.2 Error: command not recognized")


async def login(arg, reply, readline, s, rules, user, password):
    d = s.data
    parts = arg.split()
    if not parts or parts[0].upper() != "LOGIN":
        await reply("504 5.5.4 Unrecognized authentication type")
        return
    d["auth_tls"] = d["tls"]
    answers = []
    initial = parts[1] if len(parts) > 1 else None  # the answer to the first challenge
    for challenge in rules["challenges"]:
        if initial is not None:
            line, initial = initial, None
        else:
            await reply("334 " + base64.b64encode(challenge.encode()).decode())
            line = text(await readline())
            d["commands"].append(line)
        if line == "*":
            d["cancelled"] = True
            s.save()
            await reply("501 5.7.0 Authentication cancelled")
            return
        try:
            answers.append(base64.b64decode(line, validate=True).decode("utf-8", "replace"))
        except ValueError:
            await reply("501 5.5.2 Cannot decode response")
            return
        d["auth"] = answers
        s.save()
    if not rules.get("refuse") and answers == [user, password]:
        d["authenticated"] = True
        s.save()
        await reply("235 2.7.0 Authentication successful")
    else:
        await reply("535 5.7.8 Authentication credentials invalid")


def remember_sni(ssl_object, name, context):
    ssl_object.korvanta_sni = name


async def main(root, user, password):
    contexts = {}
    for cert in ("server", "untrusted"):
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        ctx.load_cert_chain(os.path.join(root, cert + ".pem"), os.path.join(root, cert + ".key"))
        ctx.sni_callback = remember_sni
        contexts[cert] = ctx
    os.makedirs(os.path.join(root, "sessions"), exist_ok=True)
    os.makedirs(os.path.join(root, "mailbox"), exist_ok=True)
    servers, ports = [], {}
    for name, rules in BEHAVIOURS.items():
        def handler(r, w, name=name, rules=rules):
            return serve(r, w, root, name, rules, user, password, contexts)
        srv = await asyncio.start_server(handler, "127.0.0.1", 0, limit=1 << 20)
        servers.append(srv)
        ports[name] = srv.sockets[0].getsockname()[1]
    path = os.path.join(root, "ports.env")
    with open(path + ".tmp", "w") as f:
        for name, port in ports.items():
            f.write("SMTP_PORT_%s=%d\n" % (name.upper(), port))
    os.replace(path + ".tmp", path)
    # Stops by itself should nobody stop it.
    try:
        await asyncio.wait_for(asyncio.gather(*(srv.serve_forever() for srv in servers)),
                               LIFETIME_SECONDS)
    except asyncio.TimeoutError:
        pass


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit("usage: smtp-server.py DIR USER PASSWORD")
    try:
        asyncio.run(main(sys.argv[1], sys.argv[2], sys.argv[3]))
    except KeyboardInterrupt:
        pass
