#!/usr/bin/env python3
"""A web server that misbehaves on purpose, for the HTTP client's tests.

Usage: misbehaving_http.py PORT EVENTS_FILE

Listens on 127.0.0.1:PORT, one thread per connection. By the request's path:
  /trickle...      200 without a length, then one byte every 2 s for as long as the client stays
  /silent...       200 without a length, then nothing for as long as the client stays
  /no-answer...    reads the request and answers nothing for as long as the client stays
  /long-header...  200 with one header line of 400 KiB
  /many-headers... 200 with 400 header lines of 1000 bytes each
  anything else    404
Appends "sending PATH" to EVENTS_FILE when an answer starts and "closed PATH" once its client has
gone, each on a line of its own.
"""
import select
import socket
import socketserver
import sys
import threading

EVENTS = sys.argv[2]
LOCK = threading.Lock()


def event(text):
    with LOCK, open(EVENTS, "a") as out:
        out.write(text + "\n")


def gone(connection, seconds):
    """True once the client has closed, waiting at most `seconds` for it."""
    readable, _, _ = select.select([connection], [], [], seconds)
    if not readable:
        return False
    try:
        return connection.recv(4096) == b""
    except OSError:
        return True


class Handler(socketserver.BaseRequestHandler):
    def handle(self):
        request = b""
        while b"\r\n\r\n" not in request:
            piece = self.request.recv(4096)
            if not piece:
                return
            request += piece
        path = request.split(b" ")[1].decode("latin-1")
        head = b"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nConnection: close\r\n"
        try:
            if path.startswith("/trickle"):
                self.request.sendall(head + b"\r\n")
                event("sending " + path)
                while not gone(self.request, 2):
                    self.request.sendall(b"x")
            elif path.startswith("/silent") or path.startswith("/no-answer"):
                if path.startswith("/silent"):
                    self.request.sendall(head + b"\r\n")
                event("sending " + path)
                while not gone(self.request, 1):
                    pass
            elif path.startswith("/long-header"):
                event("sending " + path)
                self.request.sendall(head + b"X-Long: " + b"a" * (400 << 10) + b"\r\n\r\nbody")
            elif path.startswith("/many-headers"):
                event("sending " + path)
                lines = b"".join(b"X-Line-%d: %s\r\n" % (i, b"b" * 1000) for i in range(400))
                self.request.sendall(head + lines + b"\r\nbody")
            else:
                self.request.sendall(b"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
        except OSError:
            pass
        event("closed " + path)


class Server(socketserver.ThreadingTCPServer):
    allow_reuse_address = True
    daemon_threads = True


if __name__ == "__main__":
    with Server(("127.0.0.1", int(sys.argv[1])), Handler) as server:
        server.serve_forever()
