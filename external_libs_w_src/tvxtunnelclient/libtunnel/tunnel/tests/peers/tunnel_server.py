#!/usr/bin/env python3
"""A small HTTP tunnel server for the tunnel client's tests, written from the wire form alone.

POST /connect.cgi   body 01 "host:port" 00          -> 200 "OK <handle>" or 200 "FAILED <reason>"
POST /transfer.cgi  body 01 <handle LE32> 00 <data> -> 200 <bytes from the destination>
                                                        or 500 "close" once the destination ended
POST /close.cgi     body 01 <handle LE32> 00         -> 200
GET  /stats                                         -> "<connects> <transfers> <closes>"

Options: --fail-connect REASON answers every connect with FAILED; --first-handle N;
--answer-cap N bounds the bytes of one transfer answer. Prints "PORT <n>" once it listens.
"""
import argparse
import http.server
import select
import socket
import struct
import sys
import threading

lock = threading.Lock()
connections = {}
counts = {"connect": 0, "transfer": 0, "close": 0}
args = None
next_handle = [0]


def parse_handle(body):
    if len(body) < 6 or body[0] != 1 or body[5] != 0:
        return None, b""
    return struct.unpack("<I", body[1:5])[0], body[6:]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *a):
        pass

    def answer(self, status, body=b""):
        self.send_response(status)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Content-Length", str(len(body)))
        # Head and body in one write: a second small write would wait for the client's delayed
        # acknowledgement of the first (Nagle), some 40 ms per answer.
        self._headers_buffer.append(b"\r\n")
        self._headers_buffer.append(body)
        self.flush_headers()

    def do_GET(self):
        if self.path == "/stats":
            with lock:
                text = "%d %d %d" % (counts["connect"], counts["transfer"], counts["close"])
            self.answer(200, text.encode())
        else:
            self.answer(404)

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        if self.path == "/connect.cgi":
            self.connect(body)
        elif self.path == "/transfer.cgi":
            self.transfer(body)
        elif self.path == "/close.cgi":
            self.close(body)
        else:
            self.answer(404)

    def connect(self, body):
        with lock:
            counts["connect"] += 1
        if len(body) < 2 or body[0] != 1 or body[-1] != 0:
            self.answer(400)
            return
        if args.fail_connect:
            self.answer(200, b"FAILED " + args.fail_connect.encode())
            return
        host, _, port = body[1:-1].decode().rpartition(":")
        try:
            sock = socket.create_connection((host, int(port)), timeout=3)
        except (OSError, ValueError):
            self.answer(200, b"FAILED unreachable")
            return
        sock.setblocking(False)
        with lock:
            handle = next_handle[0] & 0xFFFFFFFF
            next_handle[0] += 1
            connections[handle] = sock
        self.answer(200, b"OK %d\r\n" % handle)

    def transfer(self, body):
        with lock:
            counts["transfer"] += 1
        handle, data = parse_handle(body)
        with lock:
            sock = connections.get(handle)
        if sock is None:
            self.answer(500, b"close")
            return
        try:
            if data:
                sock.setblocking(True)
                sock.sendall(data)
                sock.setblocking(False)
            received = b""
            ended = False
            while len(received) < args.answer_cap:
                readable, _, _ = select.select([sock], [], [], 0)
                if not readable:
                    break
                chunk = sock.recv(args.answer_cap - len(received))
                if not chunk:
                    ended = True
                    break
                received += chunk
        except OSError:
            received, ended = b"", True
        if ended and not received:
            with lock:
                connections.pop(handle, None)
            sock.close()
            self.answer(500, b"close")
            return
        self.answer(200, received)

    def close(self, body):
        with lock:
            counts["close"] += 1
        handle, _ = parse_handle(body)
        with lock:
            sock = connections.pop(handle, None)
        if sock is not None:
            sock.close()
        self.answer(200)


def main():
    global args
    parser = argparse.ArgumentParser()
    parser.add_argument("--fail-connect", default="")
    parser.add_argument("--first-handle", type=int, default=7)
    parser.add_argument("--answer-cap", type=int, default=65536)
    args = parser.parse_args()
    next_handle[0] = args.first_handle
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
