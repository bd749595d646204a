#!/usr/bin/env python3
"""Reference film server of the online photo service (protocol: docs/online-service.md).

Serves the films of a folder: thumbnails, images at three sizes, quotes and charges, billing
registration, uploads into a film and new films, and the film location lookup. Standard library
only; GraphicsMagick's "gm" makes the reduced sizes when it is installed.

    film-server.py --folder FOLDER [--host 127.0.0.1] [--port 8080]
                   [--tls-cert CERT --tls-key KEY] [--public-host NAME]
                   [--drip SECONDS [--drip-path REGEX]] [--redirect-path REGEX]
                   [--lie MODE [--lie-path REGEX]]

The first line written to standard output is "listening on HOST PORT" (port 0 picks a free port).
Card numbers are checked and forgotten: nothing of the billing data is logged or stored.
"""

import argparse
import json
import os
import re
import secrets
import shutil
import ssl
import subprocess
import sys
import tempfile
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, urlsplit

FILM_ID = re.compile(r"^[A-Za-z0-9_-]{1,32}$")
IMAGE_NAME = re.compile(r"^([0-9]{4})\.jpg$")
MAX_BODY = 256 * 1024 * 1024
MAX_HEADER = 64 * 1024
JPEG_MAGIC = b"\xff\xd8\xff"

# Results shared with the client (platform/opc/Opc.h).
OK, NO_SESSION, BAD_REQUEST, SERVER_ERROR = 0, 2, 3, 5
FILM_INVALID, QUOTED = 52, 62
BILLING_NAME, BILLING_PHONE, BILLING_EMAIL, BILLING_CARD = 70, 71, 72, 73
BILLING_REQUIRED, BILLING_EXPIRY = 75, 80
FILM_UNKNOWN, FILM_EXPIRED = 91, 95

DEFAULT_SERVICE = {
    "currency": "$",
    "scale": 100,
    "prices": {"image": 250, "upload": 50, "film": 500},
    "taxPercent": 0,
    "free": 24,
    "days": 30,
}


def read_json(path, default):
    try:
        with open(path, "r", encoding="utf-8") as f:
            value = json.load(f)
        return value if isinstance(value, dict) else default
    except (OSError, ValueError):
        return default


def write_json(path, value):
    fd, tmp = tempfile.mkstemp(dir=os.path.dirname(path), prefix=".tmp-")
    with os.fdopen(fd, "w", encoding="utf-8") as f:
        json.dump(value, f)
    os.replace(tmp, path)


def luhn_ok(digits):
    total = 0
    for i, c in enumerate(reversed(digits)):
        d = ord(c) - 48
        if i % 2 == 1:
            d *= 2
            if d > 9:
                d -= 9
        total += d
    return total % 10 == 0


def billing_result(b):
    """0 when the billing data is acceptable, else the code of the first faulty field."""
    def text(key):
        v = b.get(key, "")
        return v.strip() if isinstance(v, str) else ""
    if not text("name"):
        return BILLING_NAME
    if not text("phone"):
        return BILLING_PHONE
    if not text("email"):
        return BILLING_EMAIL
    card = re.sub(r"[ -]", "", text("creditCard"))
    if not (card.isdigit() and card.isascii() and 12 <= len(card) <= 19 and luhn_ok(card)):
        return BILLING_CARD
    month, year = b.get("expMonth"), b.get("expYear")
    if not isinstance(month, int) or not isinstance(year, int) or not 1 <= month <= 12:
        return BILLING_EXPIRY
    if 0 <= year < 100:
        year += 2000
    now = time.gmtime()
    if (year, month) < (now.tm_year, now.tm_mon) or year > now.tm_year + 20:
        return BILLING_EXPIRY
    return OK


class Films:
    """The folder of films and the service's prices."""

    def __init__(self, folder):
        self.root = os.path.abspath(folder)
        self.films = os.path.join(self.root, "films")
        os.makedirs(self.films, exist_ok=True)
        self.lock = threading.Lock()

    def service(self):
        s = dict(DEFAULT_SERVICE)
        s.update(read_json(os.path.join(self.root, "service.json"), {}))
        return s

    def charges(self, price_name):
        s = self.service()
        amount = int(s.get("prices", {}).get(price_name, 0)) if price_name else 0
        total = amount + amount * int(s.get("taxPercent", 0)) // 100
        return {"currency": str(s.get("currency", "$"))[:3], "scale": int(s.get("scale", 100)),
                "amount": amount, "total": total}

    def folder(self, film):
        if not FILM_ID.match(film):
            return None
        path = os.path.join(self.films, film)
        return path if os.path.isdir(path) else None

    def info(self, path):
        s = self.service()
        info = read_json(os.path.join(path, "film.json"), {})
        if "expires" not in info:
            info["expires"] = int(os.stat(path).st_mtime) + int(s["days"]) * 86400
        info.setdefault("free", int(s["free"]))
        return info

    def expired(self, info):
        return int(info["expires"]) < time.time()

    @staticmethod
    def images(path):
        names = []
        for n in sorted(os.listdir(path)):
            m = IMAGE_NAME.match(n)
            if m and int(m.group(1)) > 0:
                names.append(n)
        return names

    def sized(self, path, name, size):
        """The image at the size asked (96, 768 or 0 for the original), made once with gm."""
        original = os.path.join(path, name)
        if size == 0 or not shutil.which("gm"):
            return original
        cache = os.path.join(path, ".sizes")
        os.makedirs(cache, exist_ok=True)
        target = os.path.join(cache, "%s-%d.jpg" % (name[:4], size))
        if not os.path.exists(target) or os.path.getmtime(target) < os.path.getmtime(original):
            fd, tmp = tempfile.mkstemp(dir=cache, prefix=".tmp-", suffix=".jpg")
            os.close(fd)
            done = subprocess.run(["gm", "convert", original, "-resize", "%dx%d>" % (size, size),
                                   "-quality", "85", "JPEG:" + tmp],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if done.returncode != 0:
                os.unlink(tmp)
                return original
            os.replace(tmp, target)
        return target

    def new_film(self):
        while True:
            film = "".join(secrets.choice("ABCDEFGHJKLMNPQRSTUVWXYZ23456789") for _ in range(8))
            path = os.path.join(self.films, film)
            try:
                os.mkdir(path)
                return film, path
            except FileExistsError:
                continue


def split_bundle(body):
    """A bundle is a JSON header line, "\n", then the bytes of the files the header lists."""
    end = body.find(b"\n", 0, MAX_HEADER)
    if end < 0:
        return None, None
    try:
        header = json.loads(body[:end].decode("utf-8"))
    except (UnicodeDecodeError, ValueError):
        return None, None
    files, at = [], end + 1
    entries = header.get("files") if isinstance(header, dict) else None
    if not isinstance(entries, list):
        return None, None
    for e in entries:
        size = e.get("size") if isinstance(e, dict) else None
        if not isinstance(size, int) or size < 0 or at + size > len(body):
            return None, None
        files.append(body[at:at + size])
        at += size
    if at != len(body):
        return None, None
    return header, files


class DripWriter:
    """The answer's bytes one at a time, a pause after each: a slow or hostile server."""

    def __init__(self, handler, raw):
        self.handler = handler
        self.raw = raw

    def write(self, data):
        if not self.handler.dripping:
            return self.raw.write(data)
        for b in bytes(data):
            self.raw.write(bytes([b]))
            self.raw.flush()
            time.sleep(self.handler.server.drip)
        return len(data)

    def __getattr__(self, name):
        return getattr(self.raw, name)


# How a lying server sends the photos of a film (thumbnails and images), as --lie names it:
#   short    the true length announced, half the bytes sent, the connection closed
#   long     twice the length announced, the bytes sent, then silence until the client goes
#   cut      each photo cut to half its bytes, the lengths announced to match
#   notjpeg  each photo's bytes replaced by as many that are no JPEG
LIES = ("short", "long", "cut", "notjpeg")


def lie_about(photo, lie):
    if lie == "cut":
        return photo[:len(photo) // 2]
    if lie == "notjpeg":
        return (b"GIF89a" * (len(photo) // 6 + 1))[:len(photo)]
    return photo


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "FilmServer/1"
    dripping = False
    lie = None

    def setup(self):
        super().setup()
        if self.server.drip > 0:
            self.wfile = DripWriter(self, self.wfile)

    def handle(self):
        try:
            super().handle()
        except (BrokenPipeError, ConnectionResetError):
            pass  # the client gave up

    def log_message(self, fmt, *args):  # paths and codes only; bodies are never logged
        if self.server.verbose:
            sys.stderr.write("%s %s\n" % (self.address_string(), fmt % args))

    # Answers.
    def send_body(self, body, kind):
        lie = self.lie if kind != "application/json" else None
        announced = len(body) * 2 if lie == "long" else len(body)
        self.send_response(200)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(announced))
        self.end_headers()
        if lie == "short":
            self.wfile.write(body[:len(body) // 2])
            self.wfile.flush()
            self.close_connection = True
            return
        self.wfile.write(body)
        if lie == "long":
            self.wfile.flush()
            self.rfile.read(1)  # until the client gives up and closes
            self.close_connection = True

    def answer(self, result, **fields):
        fields["result"] = result
        self.send_body(json.dumps(fields).encode("utf-8"), "application/json")

    def send_file(self, path):
        with open(path, "rb") as f:
            data = f.read()
        self.send_body(lie_about(data, self.lie), "image/jpeg")

    # Requests.
    def body(self):
        try:
            length = int(self.headers.get("Content-Length", "0"))
        except ValueError:
            length = -1
        if length < 0 or length > MAX_BODY:
            self.close_connection = True
            return None
        return self.rfile.read(length)

    def session(self):
        token = self.headers.get("Opc-Session", "")
        with self.server.lock:
            return self.server.sessions.get(token), token

    def route(self, method):
        url = urlsplit(self.path)
        self.dripping = self.server.drip > 0 and self.server.drip_path.search(url.path) is not None
        self.lie = self.server.lie if self.server.lie and self.server.lie_path.search(url.path) else None
        if self.server.redirect_path and self.server.redirect_path.search(url.path):
            if method == "POST":
                self.body()
            self.send_response(302)
            self.send_header("Location", "http://127.0.0.1:1/elsewhere")
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", "0")
            self.end_headers()
            return None
        query = {k: v[-1] for k, v in parse_qs(url.query).items()}
        parts = [p for p in url.path.split("/") if p]
        body = self.body() if method == "POST" else b""
        if body is None:
            return self.answer(BAD_REQUEST)
        if parts[:1] != ["v1"]:
            return self.answer(BAD_REQUEST)
        parts = parts[1:]
        if method == "POST" and parts == ["session"]:
            return self.open_session(body)
        state, token = self.session()
        if state is None:
            return self.answer(NO_SESSION)
        quote = query.get("quote") == "1"
        if method == "POST" and parts == ["close"]:
            with self.server.lock:
                self.server.sessions.pop(token, None)
            return self.answer(OK)
        if method == "POST" and parts == ["billing"]:
            return self.register_billing(state, body)
        if method == "POST" and parts == ["films"]:
            return self.send_film(state, body, quote)
        if len(parts) >= 3 and parts[0] == "films":
            film = parts[1]
            if method == "GET" and parts[2:] == ["location"]:
                return self.location(film)
            if method == "GET" and parts[2:] == ["thumbnails"]:
                return self.thumbnails(film)
            if method == "GET" and len(parts) == 4 and parts[2] == "images":
                return self.image(state, film, parts[3], query.get("size", ""), quote)
            if method == "POST" and parts[2:] == ["images"]:
                return self.add_image(state, film, body, quote)
        return self.answer(BAD_REQUEST)

    def open_session(self, body):
        try:
            hello = json.loads(body.decode("utf-8"))
        except (UnicodeDecodeError, ValueError):
            hello = None
        if not isinstance(hello, dict) or not hello.get("product"):
            return self.answer(BAD_REQUEST)
        token = secrets.token_hex(16)
        with self.server.lock:
            self.server.sessions[token] = {"billing": False}
        return self.answer(OK, session=token)

    def register_billing(self, state, body):
        try:
            billing = json.loads(body.decode("utf-8"))
        except (UnicodeDecodeError, ValueError):
            billing = None
        if not isinstance(billing, dict):
            return self.answer(BAD_REQUEST)
        result = billing_result(billing)
        state["billing"] = result == OK
        return self.answer(result)

    def location(self, film):
        films = self.server.films
        path = films.folder(film)
        if path is None:
            return self.answer(FILM_UNKNOWN)
        info = films.info(path)
        if films.expired(info):
            return self.answer(FILM_EXPIRED)
        return self.answer(OK, host=str(info.get("host", self.server.public_host)),
                           port=int(info.get("port", self.server.server_address[1])))

    def film_or_none(self, film):
        films = self.server.films
        path = films.folder(film)
        if path is None:
            return None, None
        info = films.info(path)
        if films.expired(info):
            return None, None
        return path, info

    def thumbnails(self, film):
        path, info = self.film_or_none(film)
        if path is None:
            return self.answer(FILM_INVALID)
        films = self.server.films
        names = films.images(path)
        datas = []
        for n in names:
            with open(films.sized(path, n, 96), "rb") as f:
                datas.append(lie_about(f.read(), self.lie))
        header = {"result": OK, "pictures": len(names), "expires": int(info["expires"]),
                  "free": int(info["free"]),
                  "files": [{"name": "t" + n, "size": len(d)} for n, d in zip(names, datas)]}
        body = json.dumps(header).encode("utf-8") + b"\n" + b"".join(datas)
        self.send_body(body, "application/x-film-bundle")

    def paid(self, state, price, quote):
        """None when the call may go on; else the answer was sent (a quote or a refusal)."""
        if quote:
            self.answer(QUOTED if price else OK, charges=self.server.films.charges(price))
            return True
        if price and not state["billing"]:
            self.answer(BILLING_REQUIRED)
            return True
        return None

    def image(self, state, film, number, size, quote):
        path, _ = self.film_or_none(film)
        if path is None:
            return self.answer(FILM_INVALID)
        if not number.isdigit() or not 0 < int(number) <= 9999 or size not in ("96", "768", "0"):
            return self.answer(BAD_REQUEST)
        name = "%04d.jpg" % int(number)
        if not os.path.isfile(os.path.join(path, name)):
            return self.answer(BAD_REQUEST)
        if self.paid(state, "image" if size == "0" else None, quote):
            return None
        return self.send_file(self.server.films.sized(path, name, int(size)))

    def add_image(self, state, film, body, quote):
        path, info = self.film_or_none(film)
        if path is None:
            return self.answer(FILM_INVALID)
        films = self.server.films
        with films.lock:
            count = len(films.images(path))
            price = "upload" if count >= int(info["free"]) else None
            if self.paid(state, price, quote):
                return None
            if not body.startswith(JPEG_MAGIC):
                return self.answer(BAD_REQUEST)
            if count >= 9999:
                return self.answer(SERVER_ERROR)
            last = films.images(path)[-1:] or ["0000.jpg"]
            name = "%04d.jpg" % (int(last[0][:4]) + 1)
            store(os.path.join(path, name), body)
            return self.answer(OK, pictures=count + 1)

    def send_film(self, state, body, quote):
        if quote:
            return self.paid(state, "film", True)
        header, files = split_bundle(body)
        if header is None or not files or len(files) > 9999 or \
                any(not f.startswith(JPEG_MAGIC) for f in files):
            return self.answer(BAD_REQUEST)
        if self.paid(state, "film", False):
            return None
        films = self.server.films
        film, path = films.new_film()
        for i, data in enumerate(files):
            store(os.path.join(path, "%04d.jpg" % (i + 1)), data)
        s = films.service()
        write_json(os.path.join(path, "film.json"),
                   {"expires": int(time.time()) + int(s["days"]) * 86400, "free": int(s["free"])})
        return self.answer(OK, film=film)

    def do_GET(self):
        self.route("GET")

    def do_POST(self):
        self.route("POST")


def store(path, data):
    fd, tmp = tempfile.mkstemp(dir=os.path.dirname(path), prefix=".tmp-")
    with os.fdopen(fd, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


def main():
    p = argparse.ArgumentParser(description="Reference film server of the online photo service.")
    p.add_argument("--folder", required=True, help="folder of the films (docs/online-service.md)")
    p.add_argument("--host", default="127.0.0.1", help="address to listen on")
    p.add_argument("--port", type=int, default=8080, help="port (0: a free one)")
    p.add_argument("--public-host", help="host name given in location answers (default: --host)")
    p.add_argument("--tls-cert", help="certificate file (PEM); TLS when given")
    p.add_argument("--tls-key", help="key file of the certificate (PEM)")
    p.add_argument("--verbose", action="store_true", help="log each request's path and status")
    p.add_argument("--drip", type=float, default=0,
                   help="send every answer one byte at a time, SECONDS apart (a slow server)")
    p.add_argument("--drip-path", default="",
                   help="drip only the answers to paths this regular expression finds (default: all)")
    p.add_argument("--redirect-path", default="",
                   help="answer the requests to paths this regular expression finds with a redirect (302)")
    p.add_argument("--lie", choices=LIES,
                   help="send the photos of a film wrongly: short, long (lengths), cut, notjpeg (contents)")
    p.add_argument("--lie-path", default="",
                   help="lie only in the answers to paths this regular expression finds (default: all)")
    a = p.parse_args()

    server = ThreadingHTTPServer((a.host, a.port), Handler)
    server.daemon_threads = True
    server.films = Films(a.folder)
    server.sessions = {}
    server.lock = threading.Lock()
    server.verbose = a.verbose
    server.public_host = a.public_host or a.host
    server.drip = max(0.0, a.drip)
    server.drip_path = re.compile(a.drip_path)
    server.redirect_path = re.compile(a.redirect_path) if a.redirect_path else None
    server.lie = a.lie
    server.lie_path = re.compile(a.lie_path)
    if a.tls_cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(a.tls_cert, a.tls_key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print("listening on %s %d" % (a.host, server.server_address[1]), flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
