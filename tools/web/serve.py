#!/usr/bin/python3
"""Serves the salon's web site on 127.0.0.1 for play and for the browser tests.

A file with a compressed copy beside it (NAME.gz) is sent compressed to a browser that accepts
it; .wasm goes out as application/wasm (the browser compiles it while it arrives). The site needs
no other header: it runs on one thread, so no cross-origin isolation is asked for.

  serve.py SITE [--port N] [--extra DIR]   (port 0: any free one; the address is printed)
--extra serves a second folder under /extra/ (the tests' scripts).
"""
import argparse
import functools
import http.server
import os
import socketserver
import sys

TYPES = {".wasm": "application/wasm", ".js": "text/javascript", ".json": "application/json",
         ".webmanifest": "application/manifest+json", ".pack": "application/octet-stream",
         ".html": "text/html; charset=utf-8", ".png": "image/png", ".salon": "text/plain; charset=utf-8"}


class Handler(http.server.SimpleHTTPRequestHandler):
    extra = None

    def translate_path(self, path):
        clean = path.split("?", 1)[0].split("#", 1)[0]
        if self.extra and clean.startswith("/extra/"):
            return os.path.join(self.extra, os.path.normpath(clean[len("/extra/"):]).lstrip("./"))
        return super().translate_path(path)

    def guess_type(self, path):
        return TYPES.get(os.path.splitext(path)[1], super().guess_type(path))

    def send_head(self):
        path = self.translate_path(self.path)
        if os.path.isdir(path):
            path = os.path.join(path, "index.html")
        accepts = "gzip" in self.headers.get("Accept-Encoding", "")
        if accepts and os.path.isfile(path + ".gz") and os.path.isfile(path):
            with open(path + ".gz", "rb") as f:
                body = f.read()
            self.send_response(200)
            self.send_header("Content-Type", self.guess_type(path))
            self.send_header("Content-Encoding", "gzip")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            return _Body(body)
        return super().send_head()

    def end_headers(self):
        # Always asked again, so a new version is seen at once; the offline copy is the service
        # worker's, not the HTTP cache's.
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def log_message(self, format, *args):
        if os.environ.get("SALON_SERVE_LOG"):
            super().log_message(format, *args)


class _Body:
    def __init__(self, data):
        self.data, self.done = data, False

    def read(self, size=-1):
        if self.done:
            return b""
        self.done = True
        return self.data

    def close(self):
        pass


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("site")
    parser.add_argument("--port", type=int, default=8730)
    parser.add_argument("--extra")
    args = parser.parse_args()
    Handler.extra = os.path.abspath(args.extra) if args.extra else None
    handler = functools.partial(Handler, directory=os.path.abspath(args.site))
    with Server(("127.0.0.1", args.port), handler) as server:
        print("serving the salon at http://127.0.0.1:%d/" % server.server_address[1], flush=True)
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
