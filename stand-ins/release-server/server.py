#!/usr/bin/env python3
"""Stand-in for the publishers of Claude Code and Codex, on 127.0.0.1 only.

Serves, over TLS with a certificate from a throw-away authority it makes at start-up:
  /s/<mode>/claude-code-releases/latest                      the newest Claude Code version
  /s/<mode>/claude-code-releases/<v>/manifest.json           checksums per platform
  /s/<mode>/claude-code-releases/<v>/<platform>/claude[.exe] the executable
  /s/<mode>/codex/channels/latest                            Codex release channel (release JSON)
  /s/<mode>/codex/releases/rust-v<v>/<asset>                 its packages
  /s/<mode>/repos/openai/codex/releases/latest               GitHub-style release JSON
  /s/<mode>/openai/codex/releases/download/rust-v<v>/<asset> its packages
  /big/<megabytes>                                           deterministic bytes for the benchmark
  /big/<megabytes>.sha256                                    their digest
  /control/version?tool=claude|codex&version=X.Y.Z           changes the announced version
  /hits                                                      JSON count of package downloads per path
  /control/held                                              how many package requests wait in mode "held"
  /control/release                                           lets every held request (and later ones) go on

<mode> chooses a misbehaviour of the packages (the release texts stay well-formed unless
the mode says otherwise):
  ok, 404 (everything), 503 (everything), truncated (a package body cut short),
  wrong-digest (published digests differ), slow (a package drips one byte every 2 s),
  redirect-http (packages redirect to plain http), huge-latest (a latest text of 2 MiB
  sent without a length), held (packages wait for /control/release),
  channel-package-404 (the channel's Codex packages are missing, GitHub's are there), packages-404
  (every Codex package is missing), channel-503 (only the Codex channel fails), hostile (the Codex
  package tries to write outside its folder), redirect (packages redirect once within https),
  endless (packages stream without end and without a length), oversized (packages announce
  1 TiB and stream without end), bomb (the Codex package inflates to 32 MiB of zeros), claims
  (a Codex package entry claims 1 TiB), crowded (the Codex package holds 300 entries).

Prints one JSON line when ready: {"port": N, "http_port": M, "ca": "<path of the CA certificate>"}.
Runs until it is terminated.
"""

import argparse
import gzip
import hashlib
import http.server
import io
import json
import os
import sys
import tarfile
import threading
import time
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from tls_stand_in import Server, end_with_stdin, make_certificates, serve_tls  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
TOOLS = os.path.join(HERE, "..", "tools")

CLAUDE_PLATFORMS = ["darwin-x64", "darwin-arm64", "linux-x64", "linux-x64-musl", "linux-arm64",
                    "linux-arm64-musl", "win32-x64", "win32-arm64"]
CODEX_TARGETS = ["x86_64-apple-darwin", "aarch64-apple-darwin", "x86_64-unknown-linux-musl",
                 "aarch64-unknown-linux-musl", "x86_64-pc-windows-msvc", "aarch64-pc-windows-msvc"]

state = {"claude": "2.1.3", "codex": "0.46.0", "held": 0}
hits = {}
lock = threading.Lock()
released = threading.Event()


def tool_bytes(name, version):
    path = os.path.join(TOOLS, name)
    if os.path.isfile(path):
        with open(path, "rb") as f:
            body = f.read()
    else:
        body = b"#!/bin/sh\necho 'fake %s'\n" % name.encode()
    # Each version is its own file, so an update is visible on disk. The mark is a comment in
    # the fakes' own language (JavaScript), so an installed copy still runs.
    comment = b"#" if body.startswith(b"#!/bin/sh") else b"//"
    return body + b"\n%s version %s\n" % (comment, version.encode())


def tar_member(archive, name, data=b"", mode=0o755, kind=tarfile.REGTYPE, link=""):
    info = tarfile.TarInfo(name)
    info.type, info.mode, info.linkname, info.size = kind, mode, link, len(data) if kind == tarfile.REGTYPE else 0
    archive.addfile(info, io.BytesIO(data) if kind == tarfile.REGTYPE else None)


def codex_package(version, mode="ok"):
    buffer = io.BytesIO()
    with tarfile.open(fileobj=buffer, mode="w", format=tarfile.PAX_FORMAT) as archive:
        tar_member(archive, "./bin", kind=tarfile.DIRTYPE)
        tar_member(archive, "./bin/codex", tool_bytes("codex", version))
        tar_member(archive, "bin/codex-code-mode-host", b"#!/bin/sh\nexit 0\n")
        tar_member(archive, "share/README", b"codex %s\n" % version.encode(), mode=0o600)
        if mode == "hostile":
            tar_member(archive, "../escaped", b"out")
        if mode == "bomb":
            tar_member(archive, "share/zeros", bytes(32 << 20), mode=0o644)
        if mode == "crowded":
            for i in range(300):
                tar_member(archive, "share/%d" % i, b"", mode=0o644)
        if mode == "claims":
            # A header claiming 1 TiB with a piece of it, and no end of the archive.
            info = tarfile.TarInfo("share/huge")
            info.size = 1 << 40
            claimed = buffer.getvalue() + info.tobuf(tarfile.GNU_FORMAT) + b"x" * 512
    body = claimed if mode == "claims" else buffer.getvalue()
    # No time stamp in the gzip header: the published digest and the served bytes agree.
    return gzip.compress(body, mtime=0)


def sha256(data):
    return hashlib.sha256(data).hexdigest()


def big_bytes(megabytes):
    block = hashlib.sha256(b"quill").digest() * 32768  # 1 MiB
    return block * megabytes


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send_body(self, body, status=200, content_type="application/octet-stream", length=True):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        if length:
            self.send_header("Content-Length", str(len(body)))
        else:
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()
        self.wfile.write(body)

    def send_status(self, status):
        self.send_body(b"", status=status, content_type="text/plain")

    def redirect(self, location):
        self.send_response(302)
        self.send_header("Location", location)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def send_package(self, mode, body):
        with lock:
            hits[self.path] = hits.get(self.path, 0) + 1
        if mode == "held":
            with lock:
                state["held"] += 1
            released.wait(120)
        if mode == "truncated":
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body[: len(body) // 2])
            self.wfile.flush()
            self.close_connection = True
            return
        if mode == "slow":
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            for i in range(len(body)):
                self.wfile.write(body[i:i + 1])
                self.wfile.flush()
                time.sleep(2)
            return
        if mode in ("endless", "oversized"):
            self.send_response(200)
            if mode == "oversized":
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
        if mode == "redirect-http":
            self.redirect("http://127.0.0.1:%d%s" % (self.server.http_port, self.path))
            return
        if mode == "redirect" and "hop=1" not in self.path:
            self.redirect(self.path + "?hop=1")
            return
        self.send_body(body)

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        parts = [p for p in url.path.split("/") if p]
        if parts[:1] == ["control"] and parts[1:2] == ["version"]:
            query = urllib.parse.parse_qs(url.query)
            state[query["tool"][0]] = query["version"][0]
            return self.send_body(b"ok", content_type="text/plain")
        if parts == ["control", "held"]:
            return self.send_body(str(state["held"]).encode(), content_type="text/plain")
        if parts == ["control", "release"]:
            released.set()
            return self.send_body(b"ok", content_type="text/plain")
        if parts == ["hits"]:
            with lock:
                return self.send_body(json.dumps(hits).encode(), content_type="application/json")
        if parts[:1] == ["big"] and len(parts) == 2:
            name = parts[1]
            megabytes = int(name.split(".")[0])
            body = big_bytes(megabytes)
            if name.endswith(".sha256"):
                return self.send_body(sha256(body).encode(), content_type="text/plain")
            return self.send_body(body)
        if len(parts) < 3 or parts[0] != "s":
            return self.send_status(404)
        mode, rest = parts[1], parts[2:]
        if mode in ("404", "503"):
            return self.send_status(int(mode))
        base = "https://127.0.0.1:%d/s/%s" % (self.server.server_address[1], mode)
        claude, codex = state["claude"], state["codex"]

        if rest[:1] == ["claude-code-releases"]:
            rest = rest[1:]
            if rest == ["latest"]:
                if mode == "huge-latest":
                    return self.send_body(b"9" * (2 << 20), content_type="text/plain", length=False)
                return self.send_body(("%s\n" % claude).encode(), content_type="text/plain")
            if len(rest) == 2 and rest[1] == "manifest.json":
                digest = sha256(tool_bytes("claude", rest[0]))
                if mode == "wrong-digest":
                    digest = sha256(b"something else")
                manifest = {"version": rest[0], "platforms": {p: {"checksum": digest} for p in CLAUDE_PLATFORMS}}
                return self.send_body(json.dumps(manifest).encode(), content_type="application/json")
            if len(rest) == 3 and rest[2] in ("claude", "claude.exe"):
                return self.send_package(mode, tool_bytes("claude", rest[0]))
            return self.send_status(404)

        def release(download_base):
            def asset(target):
                body = codex_package(codex, mode)
                digest = sha256(b"something else") if mode == "wrong-digest" else sha256(body)
                name = "codex-package-%s.tar.gz" % target
                return {"name": name, "digest": "sha256:" + digest,
                        "browser_download_url": "%s/rust-v%s/%s" % (download_base, codex, name)}
            return json.dumps({"tag_name": "rust-v" + codex, "assets": [asset(t) for t in CODEX_TARGETS]}).encode()

        if rest == ["codex", "channels", "latest"]:
            if mode == "channel-503":
                return self.send_status(503)
            return self.send_body(release(base + "/codex/releases"), content_type="application/json")
        if rest == ["repos", "openai", "codex", "releases", "latest"]:
            return self.send_body(release(base + "/openai/codex/releases/download"), content_type="application/json")
        if rest[:2] == ["codex", "releases"] and mode in ("channel-package-404", "packages-404"):
            return self.send_status(404)
        if rest[:4] == ["openai", "codex", "releases", "download"] and mode == "packages-404":
            return self.send_status(404)
        if (rest[:2] == ["codex", "releases"] or rest[:4] == ["openai", "codex", "releases", "download"]) \
                and rest[-1].endswith(".tar.gz") and rest[-2].startswith("rust-v"):
            return self.send_package(mode, codex_package(rest[-2][6:], mode))
        return self.send_status(404)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--certs", required=True, help="folder for the test authority and the server certificate")
    parser.add_argument("--exit-with-stdin", action="store_true",
                        help="end when standard input closes, so a test that dies never leaves the server behind")
    options = parser.parse_args()
    if options.exit_with_stdin:
        end_with_stdin()
    ca, cert, key = make_certificates(options.certs, "Quill release stand-in test authority")

    plain = Server(("127.0.0.1", 0), Handler)
    server = serve_tls(Handler, cert, key)
    server.http_port = plain.server_address[1]
    plain.http_port = plain.server_address[1]
    threading.Thread(target=plain.serve_forever, daemon=True).start()
    print(json.dumps({"port": server.server_address[1], "http_port": plain.server_address[1], "ca": ca}), flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
