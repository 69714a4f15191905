#!/usr/bin/python3
"""Local servers for the network tests, all on 127.0.0.1 with free ports.

    net_servers.py start DIR   starts them in the background, waits until DIR/servers.txt
                               lists the ports ("name port" lines), then returns
    net_servers.py stop DIR    stops the ones started for DIR
    net_servers.py serve DIR   runs them in the foreground (what start runs)

Servers: "http" (routes below), "echo" (raw TCP echo), "smtp" (aiosmtpd; each mail is
kept as DIR/mail/<recipient>.eml with a summary in <recipient>.txt), "smtp_554" (greets
with 554), "smtp_silent" (accepts, never answers), "smtp_split" (a whole dialogue with
every reply cut into small packets) and "smtp_slow" (the same, taking the message slowly).
Every wait is bounded; the servers end on SIGTERM or after an hour.
"""
import asyncio
import email
import email.policy
import hashlib
import os
import signal
import socket
import socketserver
import subprocess
import sys
import threading
import time
import urllib.parse

from aiosmtpd.smtp import SMTP

LIFETIME = 3600
HOST = "127.0.0.1"


def pattern(n, start=0):
    """The body bytes the length routes send: byte i is (i * 31 + 7) mod 256."""
    return bytes(((i * 31 + 7) & 0xFF) for i in range(start, start + n))


def big_pattern(n):
    block = pattern(31 * 256)  # the pattern repeats every 256 bytes
    reps = n // len(block) + 1
    return (block * reps)[:n]


# ---- HTTP -------------------------------------------------------------------------

class HttpHandler(socketserver.BaseRequestHandler):
    def read_request(self):
        data = b""
        self.request.settimeout(20)
        while b"\r\n\r\n" not in data:
            piece = self.request.recv(65536)
            if not piece:
                return None
            data += piece
            if len(data) > 1 << 20:
                return None
        head, _, body = data.partition(b"\r\n\r\n")
        length = 0
        for line in head.split(b"\r\n")[1:]:
            name, _, value = line.partition(b":")
            if name.strip().lower() == b"content-length":
                length = int(value.strip() or b"0")
        while len(body) < length:
            piece = self.request.recv(65536)
            if not piece:
                break
            body += piece
        return head + b"\r\n\r\n" + body, head

    def send(self, data):
        try:
            self.request.sendall(data)
            return True
        except OSError:
            return False

    def handle(self):
        got = self.read_request()
        if not got:
            return
        raw, head = got
        request_line = head.split(b"\r\n")[0].decode("latin-1")
        parts = request_line.split(" ")
        target = parts[1] if len(parts) > 1 else "/"
        url = urllib.parse.urlsplit(target)
        path = url.path or "/"
        query = dict(urllib.parse.parse_qsl(url.query))
        n = int(query.get("n", "1000"))
        ok = b"HTTP/1.1 200 OK\r\n"
        if path == "/length":
            self.send(ok + b"Content-Length: %d\r\nContent-Type: application/octet-stream\r\n\r\n" % n + big_pattern(n))
        elif path == "/lower":
            self.send(b"HTTP/1.1 200 OK\r\ncontent-length: %d\r\ncontent-type: text/plain\r\n\r\n" % n + big_pattern(n))
        elif path == "/chunked":
            body = big_pattern(n)
            out = ok + b"Transfer-Encoding: chunked\r\n\r\n"
            pos, size = 0, 1
            while pos < len(body):
                piece = body[pos:pos + size]
                out += b"%x;ext=1\r\n" % len(piece) + piece + b"\r\n"
                pos += len(piece)
                size = size * 3 + 1
            out += b"0\r\nX-Trailer: yes\r\n\r\n"
            self.send(out)
        elif path == "/close":
            self.send(b"HTTP/1.0 200 OK\r\nConnection: close\r\n\r\n" + big_pattern(n))
        elif path == "/404":
            self.send(b"HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found")
        elif path == "/short":
            self.send(ok + b"Content-Length: %d\r\n\r\n" % n + big_pattern(n // 2))
        elif path == "/cuthead":
            self.send(b"HTTP/1.1 200 OK\r\nContent-Le")
        elif path == "/hugelength":
            self.send(ok + b"Content-Length: 99999999999999999999999\r\n\r\nabc")
        elif path == "/bighead":
            self.send(ok + b"X-Filler: " + b"a" * (200 * 1024) + b"\r\nContent-Length: 2\r\n\r\nok")
        elif path == "/drip":
            step = int(query.get("step", "100"))
            delay = int(query.get("ms", "50")) / 1000.0
            if not self.send(ok + b"Content-Length: %d\r\n\r\n" % n):
                return
            body = big_pattern(n)
            deadline = time.monotonic() + 60
            for pos in range(0, n, step):
                if time.monotonic() > deadline or not self.send(body[pos:pos + step]):
                    return
                time.sleep(delay)
        elif path == "/silence":
            self.request.settimeout(1)
            deadline = time.monotonic() + 60
            while time.monotonic() < deadline:
                try:
                    if not self.request.recv(4096):
                        return
                except socket.timeout:
                    continue
                except OSError:
                    return
        elif path == "/echo":
            self.send(ok + b"Content-Length: %d\r\n\r\n" % len(raw) + raw)
        else:
            self.send(b"HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n")


class EchoHandler(socketserver.BaseRequestHandler):
    def handle(self):
        self.request.settimeout(30)
        try:
            while True:
                data = self.request.recv(65536)
                if not data:
                    return
                self.request.sendall(data)
        except OSError:
            return


class Threaded(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


# ---- SMTP -------------------------------------------------------------------------

def summarise(envelope):
    """One "key value" line per fact; texts as hex so that any byte survives."""
    raw = envelope.original_content or envelope.content
    if isinstance(raw, str):
        raw = raw.encode("latin-1")
    message = email.message_from_bytes(raw, policy=email.policy.compat32)
    lines = ["mail_from " + envelope.mail_from]
    lines += ["rcpt " + r for r in envelope.rcpt_tos]
    lines.append("longest_line %d" % max((len(line) for line in raw.split(b"\r\n")), default=0))
    lines += ["header %s: %s" % (k, v) for k, v in message.items()]
    text_done = False
    for part in message.walk():
        if part.is_multipart():
            continue
        payload = part.get_payload(decode=True) or b""
        if part.get_filename() is not None:
            lines.append("attachment %s %d %s" % (hashlib.sha256(payload).hexdigest(), len(payload), part.get_filename()))
        elif not text_done:
            lines.append("text " + payload.hex())
            text_done = True
    return "\n".join(lines) + "\n", raw


class MailHandler:
    def __init__(self, folder):
        self.folder = folder

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.startswith("refused"):
            return "550 5.1.1 Recipient refused"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        summary, raw = summarise(envelope)
        for rcpt in envelope.rcpt_tos:
            name = "".join(c if c.isalnum() or c in "-_.@" else "_" for c in rcpt)
            path = os.path.join(self.folder, name)
            with open(path + ".eml", "wb") as f:
                f.write(raw)
            with open(path + ".tmp", "w") as f:
                f.write(summary)
            os.replace(path + ".tmp", path + ".txt")
        return "250 OK queued"


async def fault_greeting_554(reader, writer):
    writer.write(b"554 No service here\r\n")
    await writer.drain()
    await asyncio.sleep(1)
    writer.close()


async def fault_silent(reader, writer):
    try:
        await asyncio.wait_for(reader.read(), 60)
    except Exception:
        pass
    writer.close()


async def fault_split(reader, writer, slow=False):
    """A whole dialogue whose replies arrive a few bytes at a time, with a multi-line EHLO.
    slow: the message is taken 4 KiB at a time with pauses, so a long one takes a while."""
    async def reply(text):
        data = text.encode()
        for i in range(0, len(data), 3):
            writer.write(data[i:i + 3])
            await writer.drain()
            await asyncio.sleep(0.01)

    async def line():
        return await asyncio.wait_for(reader.readline(), 30)

    try:
        await reply("220-split.test greets\r\n220-in three lines\r\n220 ready\r\n")
        while True:
            command = (await line()).upper()
            if not command:
                break
            if command.startswith(b"EHLO"):
                await reply("250-split.test\r\n250-PIPELINING\r\n250-8BITMIME\r\n250 SIZE 100000000\r\n")
            elif command.startswith(b"DATA"):
                await reply("354 go ahead\r\n")
                if slow:
                    tail = b""
                    while not tail.endswith(b"\r\n.\r\n"):
                        piece = await asyncio.wait_for(reader.read(4096), 30)
                        if not piece:
                            break
                        tail = (tail + piece)[-5:]
                        await asyncio.sleep(0.02)
                else:
                    while (await line()) not in (b".\r\n", b""):
                        pass
                await reply("250-accepted\r\n250 queued\r\n")
            elif command.startswith(b"QUIT"):
                await reply("221 bye\r\n")
                break
            else:
                await reply("250 OK\r\n")
    except Exception:
        pass
    writer.close()


# ---- running ------------------------------------------------------------------------

def serve(folder):
    os.makedirs(os.path.join(folder, "mail"), exist_ok=True)
    ports = {}
    http = Threaded((HOST, 0), HttpHandler)
    echo = Threaded((HOST, 0), EchoHandler)
    ports["http"] = http.server_address[1]
    ports["echo"] = echo.server_address[1]
    for server in (http, echo):
        threading.Thread(target=server.serve_forever, daemon=True).start()

    loop = asyncio.new_event_loop()
    handler = MailHandler(os.path.join(folder, "mail"))

    async def start_async():
        servers = {
            "smtp": await loop.create_server(
                lambda: SMTP(handler, data_size_limit=None, hostname="mail.test"), HOST, 0),
            "smtp_554": await asyncio.start_server(fault_greeting_554, HOST, 0),
            "smtp_silent": await asyncio.start_server(fault_silent, HOST, 0),
            "smtp_split": await asyncio.start_server(fault_split, HOST, 0),
            "smtp_slow": await asyncio.start_server(lambda r, w: fault_split(r, w, slow=True), HOST, 0),
        }
        for name, server in servers.items():
            ports[name] = server.sockets[0].getsockname()[1]
        return servers

    loop.run_until_complete(start_async())
    listing = os.path.join(folder, "servers.txt")
    with open(listing + ".tmp", "w") as f:
        for name, port in ports.items():
            f.write("%s %d\n" % (name, port))
    os.replace(listing + ".tmp", listing)

    def finish(*_):
        loop.call_soon_threadsafe(loop.stop)

    signal.signal(signal.SIGTERM, finish)
    signal.signal(signal.SIGINT, finish)
    loop.call_later(LIFETIME, loop.stop)
    loop.run_forever()
    try:
        os.remove(listing)
    except OSError:
        pass


def stop(folder):
    try:
        with open(os.path.join(folder, "servers.pid")) as f:
            pid = int(f.read().strip())
    except (OSError, ValueError):
        return
    try:
        os.kill(pid, signal.SIGTERM)
    except OSError:
        pass
    for _ in range(50):
        try:
            os.kill(pid, 0)
        except OSError:
            break
        time.sleep(0.1)
    for name in ("servers.pid", "servers.txt"):
        try:
            os.remove(os.path.join(folder, name))
        except OSError:
            pass


def start(folder):
    os.makedirs(folder, exist_ok=True)
    stop(folder)
    listing = os.path.join(folder, "servers.txt")
    log = open(os.path.join(folder, "servers.log"), "w")
    process = subprocess.Popen([sys.executable, os.path.abspath(__file__), "serve", folder],
                               stdin=subprocess.DEVNULL, stdout=log, stderr=log, start_new_session=True)
    with open(os.path.join(folder, "servers.pid"), "w") as f:
        f.write(str(process.pid))
    for _ in range(200):
        if os.path.exists(listing):
            print(open(listing).read(), end="")
            return 0
        if process.poll() is not None:
            break
        time.sleep(0.05)
    print("network test servers did not start; see servers.log", file=sys.stderr)
    stop(folder)
    return 1


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] not in ("start", "stop", "serve"):
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    command, folder = sys.argv[1], os.path.abspath(sys.argv[2])
    if command == "start":
        sys.exit(start(folder))
    if command == "stop":
        stop(folder)
    else:
        serve(folder)
