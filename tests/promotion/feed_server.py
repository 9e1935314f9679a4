#!/usr/bin/python3
"""A loopback HTTP server for the promotion tests: serves a folder of files and a few faults.

usage: feed_server.py ROOT
Prints "PORT <n>" once listening on 127.0.0.1. Stops when its standard input closes, or
after five minutes at most.

  /files/NAME          the file ROOT/NAME
  /status/CODE         that status with a short body
  /empty               200 with an empty body
  /slow/N              200 announcing N bytes, sent a few bytes at a time, slowly
  /cut/NAME            ROOT/NAME announced in full, half of it sent, then the connection closed
  /big/N               200 with N bytes in chunks and no length announced
  /garbage/N           200 with N bytes of binary noise
  /redirect-file       302 to a file:// address
  /redirect/K/NAME     K redirects in a row, then /files/NAME
"""
import http.server
import os
import random
import sys
import threading
import time


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send_body(self, code, body, content_type="application/octet-stream"):
        self.send_response(code)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        parts = self.path.split("/")[1:]
        root = self.server.root
        try:
            if parts[0] == "files" and len(parts) == 2:
                path = os.path.join(root, parts[1])
                if not os.path.isfile(path):
                    return self.send_body(404, b"no such file")
                with open(path, "rb") as f:
                    return self.send_body(200, f.read())
            if parts[0] == "status":
                return self.send_body(int(parts[1]), b"status page")
            if parts[0] == "agent":
                return self.send_body(200, self.headers.get("User-Agent", "").encode(), "text/plain")
            if parts[0] == "empty":
                return self.send_body(200, b"")
            if parts[0] == "slow":
                total = int(parts[1])
                self.send_response(200)
                self.send_header("Content-Length", str(total))
                self.send_header("Connection", "close")
                self.end_headers()
                deadline = time.time() + 20
                sent = 0
                while sent < total and time.time() < deadline:
                    self.wfile.write(b"slow!")
                    self.wfile.flush()
                    sent += 5
                    time.sleep(0.25)
                return
            if parts[0] == "cut" and len(parts) == 2:
                with open(os.path.join(root, parts[1]), "rb") as f:
                    body = f.read()
                self.send_response(200)
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Connection", "close")
                self.end_headers()
                self.wfile.write(body[: len(body) // 2])
                self.wfile.flush()
                self.close_connection = True
                return
            if parts[0] == "big":
                total = int(parts[1])
                self.send_response(200)
                self.send_header("Transfer-Encoding", "chunked")
                self.send_header("Connection", "close")
                self.end_headers()
                chunk = b"z" * 65536
                sent = 0
                while sent < total:
                    piece = chunk[: min(len(chunk), total - sent)]
                    self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
                    sent += len(piece)
                self.wfile.write(b"0\r\n\r\n")
                return
            if parts[0] == "garbage":
                noise = random.Random(7).randbytes(int(parts[1]))
                return self.send_body(200, noise)
            if parts[0] == "redirect-file":
                self.send_response(302)
                self.send_header("Location", "file:///etc/hostname")
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            if parts[0] == "redirect" and len(parts) == 3:
                left = int(parts[1])
                target = "/files/%s" % parts[2] if left <= 1 else "/redirect/%d/%s" % (left - 1, parts[2])
                self.send_response(302)
                self.send_header("Location", target)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            self.send_body(404, b"unknown route")
        except (BrokenPipeError, ConnectionResetError):
            pass


class Server(http.server.ThreadingHTTPServer):
    # Room for every connection a test opens at once.
    request_queue_size = 64


def main():
    server = Server(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.root = sys.argv[1]
    print("PORT %d" % server.server_address[1], flush=True)

    def watch_stdin():
        sys.stdin.read()
        server.shutdown()

    threading.Thread(target=watch_stdin, daemon=True).start()
    timer = threading.Timer(300, server.shutdown)
    timer.daemon = True
    timer.start()
    server.serve_forever(poll_interval=0.1)


if __name__ == "__main__":
    main()
