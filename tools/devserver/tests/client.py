"""Test clients written from the wire forms: SOCKS5 connect, JSON-RPC over one connection, the
HTTP tunnel service's three requests."""

import http.client
import json
import socket
import struct
import time

TIMEOUT = 10


def socks5_connect(proxy_port, host, port):
    sock = socket.create_connection(("127.0.0.1", proxy_port), timeout=TIMEOUT)
    try:
        return _socks5_request(sock, host, port)
    except OSError:
        sock.close()
        raise


def _socks5_request(sock, host, port):
    sock.sendall(b"\x05\x01\x00")
    if sock.recv(2) != b"\x05\x00":
        raise OSError("socks5 method refused")
    name = host.encode()
    sock.sendall(b"\x05\x01\x00\x03" + bytes([len(name)]) + name + struct.pack(">H", port))
    head = _recv_exact(sock, 4)
    if head[1] != 0:
        raise OSError("socks5 connect failed: %d" % head[1])
    kind = head[3]
    length = 4 if kind == 1 else 16 if kind == 4 else _recv_exact(sock, 1)[0]
    _recv_exact(sock, length + 2)
    return sock


def _recv_exact(sock, n):
    data = b""
    while len(data) < n:
        chunk = sock.recv(n - len(data))
        if not chunk:
            raise OSError("closed")
        data += chunk
    return data


class RpcClient:
    """Sends requests as "home/object::method" with [idHome, seq] ids; reads one text per line."""

    def __init__(self, sock, home="c"):
        self.sock = sock
        self.sock.settimeout(TIMEOUT)
        self.home = home
        self.seq = 0
        self._rest = b""
        self.inbox = []

    @classmethod
    def direct(cls, address, home="c"):
        host, port = address.rsplit(":", 1)
        return cls(socket.create_connection((host, int(port)), timeout=TIMEOUT), home)

    def close(self):
        self.sock.close()

    def send(self, method, params, home="server", id_home=None):
        self.seq += 1
        text = json.dumps({"method": home + "/" + method, "params": params,
                           "id": [self.home if id_home is None else id_home, self.seq]}, separators=(",", ":"))
        self.sock.sendall(text.encode() + b"\n")
        return self.seq

    def read(self, timeout=TIMEOUT):
        deadline = time.monotonic() + timeout
        while b"\n" not in self._rest:
            self.sock.settimeout(max(0.01, deadline - time.monotonic()))
            chunk = self.sock.recv(65536)
            if not chunk:
                raise OSError("closed")
            self._rest += chunk
        line, self._rest = self._rest.split(b"\n", 1)
        return json.loads(line)

    def wait_for(self, seq, timeout=TIMEOUT):
        """The next message with this seq; others are kept in the inbox."""
        for i, msg in enumerate(self.inbox):
            if msg["id"][1] == seq and "method" not in msg:
                return self.inbox.pop(i)
        deadline = time.monotonic() + timeout
        while True:
            msg = self.read(max(0.01, deadline - time.monotonic()))
            if msg["id"][1] == seq and "method" not in msg:
                return msg
            self.inbox.append(msg)

    def next_request(self, timeout=TIMEOUT):
        for i, msg in enumerate(self.inbox):
            if "method" in msg:
                return self.inbox.pop(i)
        deadline = time.monotonic() + timeout
        while True:
            msg = self.read(max(0.01, deadline - time.monotonic()))
            if "method" in msg:
                return msg
            self.inbox.append(msg)

    def call(self, method, params, home="server", id_home=None):
        return self.wait_for(self.send(method, params, home, id_home))

    def result(self, method, params):
        reply = self.call(method, params)
        if "result" not in reply:
            raise AssertionError("%s failed: %s" % (method, reply))
        return reply["result"]


class TunnelClient:
    """One connection through the HTTP tunnel service, as the polling client drives it."""

    def __init__(self, connection_factory, destination):
        self._factory = connection_factory
        body = b"\x01" + destination.encode() + b"\x00"
        status, answer = self._post("/connect.cgi", body)
        words = answer.decode().split(" ")
        if status != 200 or words[0] != "OK":
            raise OSError("tunnel connect failed: %d %r" % (status, answer))
        self.handle = int(words[1])

    def _post(self, path, body):
        conn = self._factory()
        try:
            conn.request("POST", path, body, {"Content-Type": "application/octet-stream"})
            response = conn.getresponse()
            return response.status, response.read()
        finally:
            conn.close()

    def _head(self):
        return b"\x01" + struct.pack("<I", self.handle) + b"\x00"

    def transfer(self, data=b""):
        """Returns received bytes, or None when the service closed the connection."""
        status, answer = self._post("/transfer.cgi", self._head() + data)
        if status == 500 and answer == b"close":
            return None
        if status != 200:
            raise OSError("transfer failed: %d" % status)
        return answer

    def close(self):
        self._post("/close.cgi", self._head())


def http_factory(host, port, context=None):
    if context is None:
        return lambda: http.client.HTTPConnection(host, port, timeout=TIMEOUT)
    return lambda: http.client.HTTPSConnection(host, port, timeout=TIMEOUT, context=context)
