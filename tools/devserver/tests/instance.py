"""Starts one stand-in in a temporary run folder on free ports and stops it by pid."""

import json
import os
import signal
import socket
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(HERE)


class Instance:
    def __init__(self, **env):
        self.tmp = tempfile.TemporaryDirectory(prefix="devserver-test-")
        self.folder = self.tmp.name
        environment = dict(os.environ, DEVSERVER_DIR=self.folder, DEVSERVER_HOST="127.0.0.1",
                           PYTHONPATH=TOP)
        for name in ("RPC", "WEB", "HTTP", "HTTPS", "RELAY", "SSH"):
            environment["DEVSERVER_%s_PORT" % name] = "0"
        environment.update(env)
        self.log = open(os.path.join(self.folder, "devserver.log"), "wb")
        self.proc = subprocess.Popen([sys.executable, "-m", "devserver"], env=environment,
                                     stdin=subprocess.DEVNULL, stdout=self.log, stderr=self.log)
        deadline = time.monotonic() + 60
        path = os.path.join(self.folder, "devserver.json")
        while not os.path.exists(path):
            if self.proc.poll() is not None or time.monotonic() > deadline:
                self.stop()
                raise RuntimeError("stand-in did not start")
            time.sleep(0.05)
        with open(path) as f:
            self.info = json.load(f)

    def __getitem__(self, name):
        return self.info["DEVSERVER_" + name]

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(timeout=15)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait(timeout=5)
        self.log.close()
        self.tmp.cleanup()


class SshSocks:
    """ssh -N -D to the stand-in's gateway with its test key; the SOCKS5 port is self.port."""

    def __init__(self, instance, extra=()):
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            self.port = s.getsockname()[1]
        self.proc = subprocess.Popen(
            ["ssh", "-N", "-o", "BatchMode=yes", "-o", "StrictHostKeyChecking=yes",
             "-o", "UserKnownHostsFile=" + instance["KNOWN_HOSTS"], "-o", "ExitOnForwardFailure=yes",
             "-o", "ConnectTimeout=10", "-i", instance["SSH_KEY"], "-p", str(instance["SSH_PORT"]),
             "-D", "127.0.0.1:%d" % self.port, *extra, "%s@%s" % (instance["SSH_USER"], instance["HOST"])],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        deadline = time.monotonic() + 15
        while True:
            if self.proc.poll() is not None:
                raise RuntimeError("ssh ended: " + self.proc.stderr.read().decode())
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                return
            except OSError:
                if time.monotonic() > deadline:
                    self.stop()
                    raise RuntimeError("ssh SOCKS5 port did not open")
                time.sleep(0.05)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait(timeout=5)
        self.proc.stderr.close()
