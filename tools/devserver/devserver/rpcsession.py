"""One JSON-RPC connection: reads texts with bounds on size and time, writes replies."""

import select
import socket
import threading
import time
from collections import OrderedDict, deque

from . import rpcwire
from .jsonframe import TextSplitter

MAX_TEXT = 1 << 20
IDLE_LIMIT = 600.0
PARTIAL_LIMIT = 30.0
SEND_LIMIT = 10.0
MAX_RELAYED = 4096


class Session:
    def __init__(self, sock, peer):
        self.sock = sock
        self.peer = peer
        self.name = ""
        self.account = None
        self.closed = False
        # (caller name, seq) -> (caller session, caller's idHome, seq) for calls relayed to us.
        self.relayed = OrderedDict()
        # Texts go out in the order they were queued, whichever thread sends them.
        self._outbox = deque()
        self._outbox_lock = threading.Lock()
        self._send_lock = threading.Lock()

    def send(self, text):
        self.queue(text)
        self.flush()

    def queue(self, text):
        """Adds a text to send; never blocks on the peer."""
        with self._outbox_lock:
            self._outbox.append(text)

    def flush(self):
        """Sends every queued text; a thread that finds another sending waits for it."""
        with self._send_lock:
            while True:
                with self._outbox_lock:
                    if not self._outbox:
                        return
                    text = self._outbox.popleft()
                if self.closed:
                    continue
                try:
                    self.sock.sendall(text.encode("utf-8") + b"\n")
                except OSError:
                    self.close()

    def close(self):
        self.closed = True
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

    def remember_relay(self, key, route):
        self.relayed[key] = route
        self.relayed.move_to_end(key)
        while len(self.relayed) > MAX_RELAYED:
            self.relayed.popitem(last=False)

    def texts(self):
        """Yields received texts until the peer closes, idles too long or breaks a bound."""
        splitter = TextSplitter(MAX_TEXT)
        last_data = time.monotonic()
        partial_since = None
        self.sock.settimeout(SEND_LIMIT)
        while not self.closed:
            try:
                readable, _, _ = select.select([self.sock], [], [], 1.0)
                if not readable:
                    now = time.monotonic()
                    if now - last_data > IDLE_LIMIT or (partial_since and now - partial_since > PARTIAL_LIMIT):
                        return
                    continue
                data = self.sock.recv(65536)
            except (OSError, ValueError):
                return
            if not data:
                return
            last_data = time.monotonic()
            for text in splitter.feed(data):
                yield text
            if splitter.overflowed:
                return
            partial_since = (partial_since or last_data) if splitter.pending() else None
