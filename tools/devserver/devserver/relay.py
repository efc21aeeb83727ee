"""The relay port's answer to the direct-route probe: "OK" and the answer token both sides share."""

import socket
import socketserver
import time

from .bounded import BoundedThreadingMixIn

RELAY_TOKEN = "51372"
REQUEST = b"DETECT RELAY\r\n\r\n"
MAX_REQUEST = 1024
TIMEOUT = 5.0


class _Handler(socketserver.BaseRequestHandler):
    def handle(self):
        sock = self.request
        sock.settimeout(TIMEOUT)
        data = b""
        deadline = time.monotonic() + TIMEOUT
        try:
            while b"\r\n\r\n" not in data and len(data) < MAX_REQUEST and time.monotonic() < deadline:
                chunk = sock.recv(MAX_REQUEST)
                if not chunk:
                    return
                data += chunk
            if data.startswith(REQUEST):
                sock.sendall(("OK " + RELAY_TOKEN + "\r\n").encode())
        except (socket.timeout, OSError):
            pass


class RelayServer(BoundedThreadingMixIn, socketserver.TCPServer):
    allow_reuse_address = True

    def __init__(self, address):
        super().__init__(address, _Handler)
