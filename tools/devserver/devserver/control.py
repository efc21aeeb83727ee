"""The control socket: one command per connection on the Unix socket "control.sock" in the run
folder (mode 0600 in the 0700 folder), answered with "ok" or "error <why>".

    gateway stop | gateway start    ends the gateway sshd and its sessions / starts it again on
                                    the same port with the same keys
    rpc stop | rpc start            ends the JSON-RPC server and drops its connections (each as a
                                    lost connection) / serves again on the same port; the store
                                    and the bound names stay
    clock YYYY-MM-DDTHH:MM:SSZ      the time "utils::getServerTime" tells runs on from that UTC
                                    time; the store's expiries keep this machine's clock
    refuse METHOD KEY ERROR COUNT   the next COUNT calls of METHOD whose first parameter is KEY
                                    are answered with ERROR and reach nothing; 0 ends it

Tests use it to play a server that goes away and comes back while clients keep running, and a
store that refuses what it would not refuse by itself.
"""

import os
import socket
import threading


class Controls:
    def __init__(self, folder, actions, with_argument=None):
        """actions: command text -> function that carries it out (raising on failure);
        with_argument: first word -> function given the rest of the command."""
        self.path = os.path.join(folder, "control.sock")
        self._actions = actions
        self._with_argument = with_argument or {}
        self._lock = threading.Lock()
        if os.path.exists(self.path):
            os.remove(self.path)
        self._sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        old = os.umask(0o177)
        try:
            self._sock.bind(self.path)
        finally:
            os.umask(old)
        self._sock.listen(4)
        threading.Thread(target=self._serve, daemon=True).start()

    def _serve(self):
        while True:
            try:
                conn, _ = self._sock.accept()
            except OSError:
                return
            with conn:
                conn.settimeout(5)
                try:
                    command = conn.recv(256).decode("ascii", "replace").strip()
                except OSError:
                    continue
                conn.sendall((self._run(command) + "\n").encode("ascii"))

    def _run(self, command):
        action = self._actions.get(command)
        verb, _, argument = command.partition(" ")
        if action is None and verb in self._with_argument and argument:
            action = lambda: self._with_argument[verb](argument)
        if action is None:
            return "error unknown command"
        # One change at a time: a start must not race the stop before it.
        with self._lock:
            try:
                action()
            except Exception as e:  # the answer carries it; the stand-in keeps running
                return "error %s" % e
        return "ok"

    def close(self):
        self._sock.close()
        if os.path.exists(self.path):
            os.remove(self.path)


def send(folder, command):
    """Sends one command to the stand-in of the run folder; returns its answer."""
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as s:
        s.settimeout(30)
        s.connect(os.path.join(folder, "control.sock"))
        s.sendall(command.encode("ascii"))
        return s.recv(256).decode("ascii", "replace").strip()
