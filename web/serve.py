#!/usr/bin/env python3
"""Serves the built site as a static host would, over HTTP/1.1: the precompressed .br
or .gz file beside each one, as the browser accepts, with its Content-Encoding; an
ETag and a Last-Modified date, so the browser revalidates and an unchanged file costs
a 304. Loopback only.

    serve.py SITE_DIR [PORT]

Port 0 takes a free one. It prints "serving http://127.0.0.1:PORT/" once listening,
and a line per answer on stderr: status, method, path, bytes sent (headers
included) and the encoding.
"""
import email.utils
import hashlib
import http.server
import pathlib
import sys
import threading
import urllib.parse

TYPES = {".html": "text/html; charset=utf-8", ".js": "text/javascript", ".wasm": "application/wasm",
         ".data": "application/octet-stream", ".webmanifest": "application/manifest+json",
         ".png": "image/png", ".svg": "image/svg+xml", ".json": "application/json",
         ".wav": "audio/wav", ".otf": "font/otf"}

LOG_LOCK = threading.Lock()


class Counted:
    """The connection's writer, counting what goes out."""

    def __init__(self, inner):
        self.inner = inner
        self.sent = 0

    def write(self, data):
        self.sent += len(data)
        return self.inner.write(data)

    def __getattr__(self, name):
        return getattr(self.inner, name)


def etag_matches(header: str, etag: str) -> bool:
    # A list of tags or "*"; a weak tag compares as its strong one (RFC 9110, 13.1.2).
    tags = [t.strip() for t in header.split(",")]
    return "*" in tags or any(t.removeprefix("W/") == etag for t in tags)


def not_modified_since(header: str, mtime: float) -> bool:
    try:
        since = email.utils.parsedate_to_datetime(header)
    except (TypeError, ValueError):
        return False  # an unreadable date: the file is sent whole
    return since is not None and int(mtime) <= since.timestamp()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    root: pathlib.Path

    def version_string(self):
        return "serve.py"

    def setup(self):
        super().setup()
        self.wfile = Counted(self.wfile)

    def handle_one_request(self):
        self.wfile.sent = 0
        self.encoding = None
        super().handle_one_request()
        if self.wfile.sent:
            line = (f"{getattr(self, 'code', 0)} {self.command} {self.path} {self.wfile.sent}"
                    f"{' ' + self.encoding if self.encoding else ''}\n")
            with LOG_LOCK:  # one whole line per answer, whichever thread sends it
                sys.stderr.write(line)
                sys.stderr.flush()

    def log_request(self, code="-", size="-"):
        self.code = code  # logged once the answer is sent, with its size

    def log_message(self, format, *args):
        pass  # errors are logged with their answer's line

    def do_HEAD(self):
        self.send(head=True)

    def do_GET(self):
        self.send(head=False)

    def send(self, head):
        path = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path)
        rel = "index.html" if path in ("", "/") else path.lstrip("/")
        f = (self.root / rel).resolve()
        if self.root not in f.parents or not f.is_file() or f.suffix in (".gz", ".br"):
            self.send_error(404)
            return
        accepted = {e.split(";")[0].strip() for e in self.headers.get("Accept-Encoding", "").split(",")}
        body = f
        for enc, ext in (("br", ".br"), ("gzip", ".gz")):
            alt = f.with_name(f.name + ext)
            if enc in accepted and alt.is_file():
                body, self.encoding = alt, enc
                break
        stat = body.stat()
        # Each encoding its own tag: the bodies differ.
        etag = '"' + hashlib.sha1(f"{body.name}{stat.st_size}{stat.st_mtime_ns}".encode()).hexdigest()[:16] + '"'
        # If-None-Match wins; If-Modified-Since counts only without it.
        inm, ims = self.headers.get("If-None-Match"), self.headers.get("If-Modified-Since")
        fresh = etag_matches(inm, etag) if inm is not None else (
            ims is not None and not_modified_since(ims, stat.st_mtime))
        self.send_response(304 if fresh else 200)
        self.send_header("Cache-Control", "no-cache")
        self.send_header("ETag", etag)
        self.send_header("Last-Modified", email.utils.formatdate(stat.st_mtime, usegmt=True))
        self.send_header("Vary", "Accept-Encoding")
        if fresh:
            self.end_headers()
            return
        self.send_header("Content-Type", TYPES.get(f.suffix, "application/octet-stream"))
        self.send_header("Content-Length", str(stat.st_size))
        if self.encoding:
            self.send_header("Content-Encoding", self.encoding)
        self.end_headers()
        if not head:
            try:
                self.wfile.write(body.read_bytes())
            except ConnectionError:
                self.close_connection = True  # the browser went away mid-answer


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    Handler.root = pathlib.Path(sys.argv[1]).resolve()
    port = int(sys.argv[2]) if len(sys.argv) > 2 else 8080
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
    print(f"serving http://127.0.0.1:{server.server_address[1]}/", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
