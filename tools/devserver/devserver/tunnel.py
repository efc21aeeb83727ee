"""The HTTP tunnel service's connection table: each handle names one TCP connection that
connect opened, transfer feeds and drains, and close ends.

Destinations are looked up in a fixed table, so the service never reaches anything but what the
stand-in offers. Buffers, the table and idle connections are bounded.
"""

import collections
import secrets
import socket
import struct
import threading
import time

MAX_CONNECTIONS = 256
MAX_BUFFER = 4 << 20
# A whole ssh channel window (2 MiB) fits one answer: at 1 MiB one answer in ten of a bulk
# transfer was cut and the rest waited a poll cycle.
MAX_ANSWER = 2 << 20
IDLE_LIMIT = 120.0
WAIT_FOR_DATA = 0.2
WAIT_AFTER_SENDING = 0.005
RECV_SIZE = 256 << 10


class _Conn:
    def __init__(self, sock):
        self.sock = sock
        # Received pieces as they came; an answer joins them once. One growing buffer was cut
        # at the front and grown at the back, copying megabytes per answer.
        self.rx = collections.deque()
        self.rx_bytes = 0
        self.eof = False
        self.cond = threading.Condition()
        self.last_use = time.monotonic()

    def read_loop(self):
        while True:
            with self.cond:
                while self.rx_bytes >= MAX_BUFFER and not self.eof:
                    self.cond.wait(1.0)
                if self.eof:
                    return
            try:
                data = self.sock.recv(RECV_SIZE)
            except socket.timeout:
                continue
            except OSError:
                data = b""
            with self.cond:
                if data:
                    self.rx.append(data)
                    self.rx_bytes += len(data)
                else:
                    self.eof = True
                self.cond.notify_all()
            if not data:
                return

    def take(self, limit):
        """Up to limit received bytes, oldest first; call with cond held."""
        parts = []
        size = 0
        while self.rx and size < limit:
            piece = self.rx.popleft()
            if size + len(piece) > limit:
                self.rx.appendleft(piece[limit - size:])
                piece = piece[:limit - size]
            parts.append(piece)
            size += len(piece)
        self.rx_bytes -= size
        return b"".join(parts)

    def close(self):
        with self.cond:
            self.eof = True
            self.cond.notify_all()
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.sock.close()


def _handle_of(body):
    if len(body) < 6 or body[0] != 1 or body[5] != 0:
        return None
    return struct.unpack("<I", body[1:5])[0]


class Tunnels:
    def __init__(self, destinations):
        self._destinations = destinations  # "host:port" text -> (host, port) reached
        self._conns = {}
        self._lock = threading.Lock()

    def connect(self, body):
        """Returns the answer text of a connect request."""
        if len(body) < 2 or body[0] != 1 or body[-1] != 0:
            return "FAILED badrequest"
        target = self._destinations.get(body[1:-1].decode("ascii", "replace"))
        if target is None:
            return "FAILED notallowed"
        self._reap()
        with self._lock:
            if len(self._conns) >= MAX_CONNECTIONS:
                return "FAILED busy"
        try:
            sock = socket.create_connection(target, timeout=5)
        except OSError:
            return "FAILED unreachable"
        sock.settimeout(10)
        conn = _Conn(sock)
        with self._lock:
            handle = secrets.randbits(32)
            while handle in self._conns:
                handle = secrets.randbits(32)
            self._conns[handle] = conn
        threading.Thread(target=conn.read_loop, daemon=True).start()
        return "OK %d" % handle

    def transfer(self, body):
        """Returns (status, answer bytes) of a transfer request."""
        handle = _handle_of(body)
        with self._lock:
            conn = self._conns.get(handle)
        if conn is None:
            return 500, b"close"
        conn.last_use = time.monotonic()
        carried = body[6:]
        if carried:
            try:
                conn.sock.sendall(carried)
            except OSError:
                self._forget(handle)
                return 500, b"close"
        # The client sends its next bytes only after this answer: a request that carries bytes
        # waits only as long as a nearby destination takes to reply, an empty poll longer.
        with conn.cond:
            if not conn.rx and not conn.eof:
                conn.cond.wait(WAIT_AFTER_SENDING if carried else WAIT_FOR_DATA)
            if not conn.rx and conn.eof:
                finished = True
            else:
                finished = False
                out = conn.take(MAX_ANSWER)
                conn.cond.notify_all()
        if finished:
            self._forget(handle)
            return 500, b"close"
        return 200, out

    def close(self, body):
        self._forget(_handle_of(body))

    def close_all(self):
        with self._lock:
            conns = list(self._conns.values())
            self._conns.clear()
        for conn in conns:
            conn.close()

    def _forget(self, handle):
        with self._lock:
            conn = self._conns.pop(handle, None)
        if conn is not None:
            conn.close()

    def _reap(self):
        now = time.monotonic()
        with self._lock:
            idle = [h for h, c in self._conns.items() if now - c.last_use > IDLE_LIMIT]
        for handle in idle:
            self._forget(handle)
