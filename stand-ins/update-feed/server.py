#!/usr/bin/env python3
"""Stand-in for the maker's update feed and its packages, on 127.0.0.1 only.

Serves, over TLS with a certificate from a throw-away authority it makes at start-up,
files the test puts into the folder given by --root:
  /api/app/update/<target>/<arch>/<current_version>  <root>/feed.json, with every "{{origin}}"
                                                     replaced by this server's https origin;
                                                     an empty answer when the file is missing
  /packages/<name>                                   <root>/packages/<name>
  /packages/<name>?drip=<ms>                         the same in 64 KiB pieces, <ms> apart
  /truncated/<name>                                  its full length announced, half of it sent
  /endless/<name>                                    bytes without end and without a length
  /oversized/<name>                                  1 TiB announced, bytes without end
  /control/requests                                  JSON list of the feed paths asked so far

Prints one JSON line when ready: {"port": N, "ca": "<path of the CA certificate>"}.
Runs until it is terminated (or, with --exit-with-stdin, until its standard input closes).
"""

import argparse
import http.server
import json
import os
import sys
import threading
import time
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from tls_stand_in import end_with_stdin, make_certificates, serve_tls  # noqa: E402

requests = []
lock = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send_body(self, body, status=200, content_type="application/octet-stream"):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def package(self, name):
        path = os.path.join(self.server.root, "packages", name)
        if "/" in name or name.startswith(".") or not os.path.isfile(path):
            return None
        with open(path, "rb") as f:
            return f.read()

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        parts = [urllib.parse.unquote(p) for p in url.path.split("/") if p]
        query = urllib.parse.parse_qs(url.query)
        origin = "https://127.0.0.1:%d" % self.server.server_address[1]
        if parts[:3] == ["api", "app", "update"] and len(parts) == 6:
            with lock:
                requests.append(url.path)
            feed = os.path.join(self.server.root, "feed.json")
            if not os.path.isfile(feed):
                return self.send_body(b"", content_type="application/json")
            with open(feed, "rb") as f:
                body = f.read().replace(b"{{origin}}", origin.encode())
            return self.send_body(body, content_type="application/json")
        if parts == ["control", "requests"]:
            with lock:
                return self.send_body(json.dumps(requests).encode(), content_type="application/json")
        if len(parts) == 2 and parts[0] in ("endless", "oversized"):
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            if parts[0] == "oversized":
                self.send_header("Content-Length", str(1 << 40))
            else:
                self.send_header("Connection", "close")
            self.end_headers()
            self.close_connection = True
            piece = b"\0" * 65536
            try:
                while True:
                    self.wfile.write(piece)
            except OSError:
                pass
            return
        if len(parts) == 2 and parts[0] in ("packages", "truncated"):
            body = self.package(parts[1])
            if body is None:
                return self.send_body(b"", status=404, content_type="text/plain")
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            if parts[0] == "truncated":
                self.wfile.write(body[: len(body) // 2])
                self.wfile.flush()
                self.close_connection = True
                return
            pause = int(query.get("drip", ["0"])[0]) / 1000.0
            piece = 65536 if pause else len(body) or 1
            for start in range(0, len(body), piece):
                self.wfile.write(body[start:start + piece])
                self.wfile.flush()
                if pause:
                    time.sleep(pause)
            return
        return self.send_body(b"", status=404, content_type="text/plain")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--certs", required=True, help="folder for the test authority and the server certificate")
    parser.add_argument("--root", required=True, help="folder holding feed.json and packages/")
    parser.add_argument("--exit-with-stdin", action="store_true",
                        help="end when standard input closes, so a test that dies never leaves the server behind")
    options = parser.parse_args()
    if options.exit_with_stdin:
        end_with_stdin()
    ca, cert, key = make_certificates(options.certs, "Quill update feed stand-in test authority")

    server = serve_tls(Handler, cert, key)
    server.root = options.root
    print(json.dumps({"port": server.server_address[1], "ca": ca}), flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
