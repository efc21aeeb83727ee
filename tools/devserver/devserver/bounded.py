"""A threading server that serves at most a fixed number of connections at once; further ones
are closed at once instead of taking a thread each."""

import socketserver
import threading


class BoundedThreadingMixIn(socketserver.ThreadingMixIn):
    daemon_threads = True
    block_on_close = False
    max_connections = 256

    def _slots(self):
        if not hasattr(self, "_slot_semaphore"):
            self._slot_semaphore = threading.BoundedSemaphore(self.max_connections)
        return self._slot_semaphore

    def process_request(self, request, client_address):
        if not self._slots().acquire(blocking=False):
            self.shutdown_request(request)
            return
        try:
            super().process_request(request, client_address)
        except Exception:
            self._slots().release()
            raise

    def process_request_thread(self, request, client_address):
        try:
            super().process_request_thread(request, client_address)
        finally:
            self._slots().release()
