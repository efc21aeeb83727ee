"""A start told to listen where it cannot: one line that names the variable to set, exit code 2,
no traceback, nothing left running."""

import os
import socket
import subprocess
import sys
import tempfile
import unittest

from tests.instance import TOP
from tests.test_script import SCRIPT, processes_mentioning


def _taken_port():
    """A port of 127.0.0.1 held by a listener of the test."""
    holder = socket.socket()
    holder.bind(("127.0.0.1", 0))
    holder.listen(1)
    return holder, holder.getsockname()[1]


class StartRefusalTest(unittest.TestCase):
    def start(self, folder, settings, drop=()):
        env = dict(os.environ, DEVSERVER_DIR=folder, DEVSERVER_HOST="127.0.0.1", PYTHONPATH=TOP)
        for name in ("RPC", "WEB", "HTTP", "HTTPS", "RELAY", "SSH"):
            env["DEVSERVER_%s_PORT" % name] = "0"
        for name in drop:
            env.pop(name, None)
        env.update(settings)
        return subprocess.run([sys.executable, "-m", "devserver"], env=env, capture_output=True, timeout=60)

    def test_a_refused_start_says_which_variable_to_set(self):
        holder, taken = _taken_port()
        self.addCleanup(holder.close)
        cases = [
            ({"DEVSERVER_RPC_PORT": "18123", "DEVSERVER_WEB_PORT": "18123"}, (),
             "devserver: the JSON-RPC server and the alive check and update repository would both listen on "
             "127.0.0.1:18123 (DEVSERVER_RPC_PORT=18123 and DEVSERVER_WEB_PORT=18123); set DEVSERVER_WEB_PORT to "
             "another port (0 takes a free one)"),
            ({"DEVSERVER_SSH_PORT": "18443", "DEVSERVER_HTTPS_PORT": "18443"}, (),
             "devserver: the gateway (sshd) and the HTTPS tunnel service would both listen on 127.0.0.1:18443 "
             "(DEVSERVER_SSH_PORT=18443 and DEVSERVER_HTTPS_PORT=18443); set DEVSERVER_HTTPS_PORT to another port "
             "(0 takes a free one)"),
            ({"DEVSERVER_RPC_PORT": "acht"}, (),
             "devserver: DEVSERVER_RPC_PORT=acht is no port; give a number up to 65535 (0 takes a free one)"),
            ({"DEVSERVER_WEB_PORT": str(taken)}, (),
             "devserver: the alive check and update repository cannot listen on 127.0.0.1:%d: Address already in "
             "use; set DEVSERVER_WEB_PORT to another port (0 takes a free one)" % taken),
        ]
        if os.getuid() == 0:
            # The port the program dials, where root's HTTPS tunnel service listens by default.
            cases.append(({"DEVSERVER_SSH_PORT": "443"}, ("DEVSERVER_HTTPS_PORT",),
                          "devserver: the gateway (sshd) and the HTTPS tunnel service would both listen on "
                          "127.0.0.1:443 (DEVSERVER_SSH_PORT=443); set DEVSERVER_HTTPS_PORT to another port "
                          "(0 takes a free one)"))
        for settings, drop, line in cases:
            with self.subTest(settings=settings), tempfile.TemporaryDirectory(prefix="devserver-refused-") as folder:
                ended = self.start(folder, settings, drop)
                self.assertEqual(ended.returncode, 2, ended.stderr)
                self.assertEqual(ended.stderr.decode(), line + "\n")
                self.assertEqual(processes_mentioning(folder), [])

    def test_the_script_shows_the_line(self):
        with tempfile.TemporaryDirectory(prefix="devserver-refused-") as folder:
            env = dict(os.environ, DEVSERVER_DIR=folder, DEVSERVER_HOST="127.0.0.1", DEVSERVER_RPC_PORT="18124",
                       DEVSERVER_WEB_PORT="18124")
            for name in ("HTTP", "HTTPS", "RELAY", "SSH"):
                env["DEVSERVER_%s_PORT" % name] = "0"
            started = subprocess.run(["bash", SCRIPT, "start"], env=env, capture_output=True, timeout=60)
            self.assertEqual(started.returncode, 1)
            self.assertIn(b"set DEVSERVER_WEB_PORT to another port", started.stderr)
            self.assertNotIn(b"Traceback", started.stderr)


if __name__ == "__main__":
    unittest.main()
