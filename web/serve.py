#!/usr/bin/env python3
"""Serves the built site as a static host would: the precompressed .br or .gz file
beside each one, as the browser accepts, with its Content-Encoding; ETags, so an
unchanged file costs a 304. Loopback only.

    serve.py SITE_DIR [PORT]
"""
import email.utils
import hashlib
import http.server
import os
import pathlib
import sys

TYPES = {".html": "text/html; charset=utf-8", ".js": "text/javascript", ".wasm": "application/wasm",
         ".data": "application/octet-stream", ".webmanifest": "application/manifest+json",
         ".png": "image/png", ".svg": "image/svg+xml", ".json": "application/json",
         ".wav": "audio/wav", ".otf": "font/otf"}


class Handler(http.server.BaseHTTPRequestHandler):
    root: pathlib.Path

    def do_HEAD(self):
        self.send(head=True)

    def do_GET(self):
        self.send(head=False)

    def send(self, head):
        path = self.path.split("?", 1)[0].split("#", 1)[0]
        rel = "index.html" if path in ("", "/") else path.lstrip("/")
        f = (self.root / rel).resolve()
        if self.root not in f.parents or not f.is_file() or f.suffix in (".gz", ".br"):
            self.send_error(404)
            return
        accepted = {e.split(";")[0].strip() for e in self.headers.get("Accept-Encoding", "").split(",")}
        body, encoding = f, None
        for enc, ext in (("br", ".br"), ("gzip", ".gz")):
            alt = f.with_name(f.name + ext)
            if enc in accepted and alt.is_file():
                body, encoding = alt, enc
                break
        stat = body.stat()
        etag = '"' + hashlib.sha1(f"{body.name}{stat.st_size}{stat.st_mtime_ns}".encode()).hexdigest()[:16] + '"'
        if self.headers.get("If-None-Match") == etag:
            self.send_response(304)
            self.send_header("ETag", etag)
            self.end_headers()
            return
        self.send_response(200)
        self.send_header("Content-Type", TYPES.get(f.suffix, "application/octet-stream"))
        self.send_header("Content-Length", str(stat.st_size))
        self.send_header("Cache-Control", "no-cache")
        self.send_header("ETag", etag)
        self.send_header("Last-Modified", email.utils.formatdate(stat.st_mtime, usegmt=True))
        self.send_header("Vary", "Accept-Encoding")
        if encoding:
            self.send_header("Content-Encoding", encoding)
        self.end_headers()
        if not head:
            self.wfile.write(body.read_bytes())


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    Handler.root = pathlib.Path(sys.argv[1]).resolve()
    port = int(sys.argv[2]) if len(sys.argv) > 2 else 8080
    http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler).serve_forever()
    return 0


if __name__ == "__main__":
    sys.exit(main())
