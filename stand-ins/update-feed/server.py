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
  /control/requests                                  JSON list of the feed paths asked so far

Prints one JSON line when ready: {"port": N, "ca": "<path of the CA certificate>"}.
Runs until it is terminated (or, with --exit-with-stdin, until its standard input closes).
"""

import argparse
import http.server
import json
import os
import socketserver
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse

requests = []
lock = threading.Lock()


def make_certificates(folder):
    os.makedirs(folder, exist_ok=True)
    ca_key, ca_cert = os.path.join(folder, "ca.key"), os.path.join(folder, "ca.pem")
    key, csr, cert = (os.path.join(folder, n) for n in ("server.key", "server.csr", "server.pem"))
    ext = os.path.join(folder, "server.ext")
    run = lambda *args: subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    run("openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
        "-keyout", ca_key, "-out", ca_cert, "-days", "2", "-subj", "/CN=Quill update feed stand-in test authority",
        "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign")
    run("openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
        "-keyout", key, "-out", csr, "-subj", "/CN=127.0.0.1")
    with open(ext, "w") as f:
        f.write("subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n")
    run("openssl", "x509", "-req", "-in", csr, "-CA", ca_cert, "-CAkey", ca_key, "-CAcreateserial",
        "-out", cert, "-days", "2", "-extfile", ext)
    return ca_cert, cert, key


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


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        # A client that hangs up early (a cut download, a killed installer) is part of the tests.
        pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--certs", required=True, help="folder for the test authority and the server certificate")
    parser.add_argument("--root", required=True, help="folder holding feed.json and packages/")
    parser.add_argument("--exit-with-stdin", action="store_true",
                        help="end when standard input closes, so a test that dies never leaves the server behind")
    options = parser.parse_args()
    if options.exit_with_stdin:
        def watch():
            sys.stdin.buffer.read()
            os._exit(0)
        threading.Thread(target=watch, daemon=True).start()
    ca, cert, key = make_certificates(options.certs)

    server = Server(("127.0.0.1", 0), Handler)
    server.root = options.root
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print(json.dumps({"port": server.server_address[1], "ca": ca}), flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
