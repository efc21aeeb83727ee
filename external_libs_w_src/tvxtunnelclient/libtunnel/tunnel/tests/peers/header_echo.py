#!/usr/bin/env python3
"""HTTP(S) server for the transfer context tests: answers every request with its request line and
headers, then the body it got. With a certificate and key file it speaks TLS.
GET /big/N answers N bytes "x"; GET /pattern/N, /unannounced/N and /short/N answer the bytes
i % 251: with their length, without a length (the end of the connection ends the body), or with
the length N but only half the bytes before the connection ends. POST /drop ends the connection
without reading the body, so the sender's next writes fail.
Prints "PORT <n>" once it listens."""
import http.server
import ssl
import sys


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *a):
        pass

    def reply(self, body):
        text = ("%s %s\n" % (self.command, self.path)).encode() + bytes(self.headers) + body
        self.send_response(200)
        self.send_header("Content-Length", str(len(text)))
        self.end_headers()
        self.wfile.write(text)

    def do_GET(self):
        if self.path.startswith("/big/"):
            size = int(self.path[5:])
            self.send_response(200)
            self.send_header("Content-Length", str(size))
            self.end_headers()
            self.wfile.write(b"x" * size)
            return
        kind, _, size = self.path[1:].partition("/")
        if kind in ("pattern", "unannounced", "short"):
            size = int(size)
            body = bytes(i % 251 for i in range(size))
            self.send_response(200)
            if kind == "unannounced":
                self.send_header("Connection", "close")
            else:
                self.send_header("Content-Length", str(size))
            self.end_headers()
            self.wfile.write(body[:size // 2] if kind == "short" else body)
            self.close_connection = kind != "pattern"
            return
        self.reply(b"")

    def do_POST(self):
        if self.path == "/drop":
            self.close_connection = True
            return
        self.reply(self.rfile.read(int(self.headers.get("Content-Length", "0"))))


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
if len(sys.argv) == 3:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[1], sys.argv[2])
    server.socket = context.wrap_socket(server.socket, server_side=True)
print("PORT %d" % server.server_address[1], flush=True)
server.serve_forever()
