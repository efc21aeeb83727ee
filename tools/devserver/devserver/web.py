"""The stand-in's web services on one handler: the alive check, the detection page, the update
repository's static files and the HTTP tunnel service's three requests. A file "<name>.cut" holding
a number N beside a repository file makes its answer announce the whole length and break off after
N bytes.

Bodies must carry a length and are bounded; every connection has a time limit.
"""

import http.server
import os
import posixpath
import urllib.parse

from . import rpcwire
from .bounded import BoundedThreadingMixIn

MAX_BODY = 2 << 20
TIMEOUT = 15


class WebHandler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    timeout = TIMEOUT
    server_version = "devserver"

    def log_message(self, fmt, *args):
        pass

    def _answer(self, status, body, content_type="application/octet-stream"):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        # Head and body leave in one write: a second small write would wait for the peer's
        # delayed acknowledgement of the first (Nagle), some 40 ms per answer.
        self._headers_buffer.append(b"\r\n")
        if self.command != "HEAD":
            self._headers_buffer.append(body)
        self.flush_headers()

    def _body(self):
        length = self.headers.get("Content-Length")
        if length is None or not length.isdigit() or int(length) > MAX_BODY:
            self.close_connection = True
            return None
        return self.rfile.read(int(length))

    def do_GET(self):
        path = urllib.parse.urlsplit(self.path).path
        config = self.server.config
        if path == "/alive/check.json":
            self._answer(200, rpcwire.compact(config.alive_answer()).encode(), "application/json")
        elif path == "/detect.cgi":
            self._answer(200, b"OK", "text/plain")
        elif path.startswith("/update/"):
            self._static(config.update_dir, path[len("/update/"):])
        else:
            self._answer(404, b"not found", "text/plain")

    do_HEAD = do_GET

    def do_POST(self):
        path = urllib.parse.urlsplit(self.path).path
        body = self._body()
        if body is None:
            self._answer(413, b"too large", "text/plain")
            return
        tunnels = self.server.config.tunnels
        if path == "/detect.cgi":
            self._answer(200, b"OK", "text/plain")
        elif path == "/connect.cgi":
            self._answer(200, tunnels.connect(body).encode())
        elif path == "/transfer.cgi":
            status, answer = tunnels.transfer(body)
            self._answer(status, answer)
        elif path == "/close.cgi":
            tunnels.close(body)
            self._answer(200, b"")
        else:
            self._answer(404, b"not found", "text/plain")

    def _static(self, root, relative):
        parts = [p for p in posixpath.normpath("/" + urllib.parse.unquote(relative)).split("/") if p]
        if not root or any(p.startswith(".") for p in parts) or not parts:
            self._answer(404, b"not found", "text/plain")
            return
        full = os.path.join(root, *parts)
        try:
            with open(full, "rb") as f:
                data = f.read(MAX_BODY * 64)
        except OSError:
            self._answer(404, b"not found", "text/plain")
            return
        kind = "application/zip" if full.endswith(".zip") else "application/xml" if full.endswith(".xml") else "application/octet-stream"
        cut = self._cut(full)
        if cut is None or cut >= len(data):
            self._answer(200, data, kind)
            return
        # Plays a transfer that breaks off: the whole length is announced, fewer bytes follow.
        self.send_response(200)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(data[:cut])
        self.close_connection = True

    @staticmethod
    def _cut(full):
        """The byte count of a "<file>.cut" beside the file, if there is one."""
        try:
            with open(full + ".cut", encoding="ascii") as f:
                text = f.read(32).strip()
        except (OSError, UnicodeDecodeError):
            return None
        return int(text) if text.isdigit() else None


class WebServer(BoundedThreadingMixIn, http.server.HTTPServer):
    allow_reuse_address = True

    def __init__(self, address, config, tls_context=None):
        self.config = config
        super().__init__(address, WebHandler)
        if tls_context is not None:
            self.socket = tls_context.wrap_socket(self.socket, server_side=True, do_handshake_on_connect=False)
