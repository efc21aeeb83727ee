#!/usr/bin/python3
"""The avatar service as the tests need it, on 127.0.0.1 and a port the kernel picks.

avatar_server.py PORT_FILE ROUTES_JSON LOG_FILE
ROUTES_JSON maps a path (without its query) to {"status": code, "location": text, "file": path,
"delay": seconds, "endless": true}; any other path is a 404. "{origin}" in a location stands for
the server's own "http://127.0.0.1:<port>". An endless route sends no length and its file over and
over until the client goes; how many bytes went then is appended to LOG_FILE.sent. Each request's
path with its query goes into LOG_FILE, one a line, as it arrives; the port goes into PORT_FILE
once the server listens."""
import http.server
import json
import os
import sys
import time
import urllib.parse

port_file, routes_file, log_file = sys.argv[1:4]
with open(routes_file, encoding="utf-8") as f:
    routes = json.load(f)


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        with open(log_file, "a", encoding="utf-8") as log:
            log.write(self.path + "\n")
        route = routes.get(urllib.parse.urlsplit(self.path).path)
        if route is None:
            self.send_error(404)
            return
        time.sleep(route.get("delay", 0))
        body = b""
        if "file" in route:
            with open(route["file"], "rb") as f:
                body = f.read()
        self.send_response(route.get("status", 200))
        if route.get("endless"):
            self.send_header("Connection", "close")
            self.end_headers()
            sent = 0
            try:
                while True:
                    self.wfile.write(body)
                    sent += len(body)
            except OSError:
                pass
            with open(log_file + ".sent", "a", encoding="utf-8") as log:
                log.write("%d\n" % sent)
            return
        if "location" in route:
            origin = "http://127.0.0.1:%d" % self.server.server_address[1]
            self.send_header("Location", route["location"].replace("{origin}", origin))
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
with open(port_file + ".part", "w", encoding="utf-8") as f:
    f.write(str(server.server_address[1]))
os.rename(port_file + ".part", port_file)
server.serve_forever()
