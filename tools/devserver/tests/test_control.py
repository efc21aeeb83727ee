"""Stopping and restarting the gateway and the JSON-RPC server of a running stand-in through
its control socket, and through the start script's verbs."""

import os
import socket
import subprocess
import unittest

from devserver.control import send
from tests.client import RpcClient
from tests.instance import TOP, Instance, SshSocks

SCRIPT = os.path.join(os.path.dirname(os.path.dirname(TOP)), "scripts", "devserver.sh")


class ControlTest(unittest.TestCase):
    def setUp(self):
        self.server = Instance()
        self.addCleanup(self.server.stop)

    def client(self, name):
        c = RpcClient.direct(self.server["RPC"], home=name)
        self.addCleanup(c.close)
        self.assertEqual(c.result("auth::bindEndpoint", [name, "code-" + name]), [])
        return c

    @staticmethod
    def ended(c):
        """True when the server closed the connection; False when it only stayed silent."""
        try:
            while True:
                c.read()
        except socket.timeout:
            return False
        except OSError:
            return True

    def accepts(self, port, host="127.0.0.1"):
        try:
            socket.create_connection((host, port), timeout=2).close()
            return True
        except OSError:
            return False

    def test_rpc_restart_drops_connections_and_keeps_the_store(self):
        a, b = self.client("a"), self.client("b")
        a.result("kvs::combine", ["kept", [["x", "1"]]])
        a.result("kvs::combine_and_rm_after_logoff", ["kept", "", [["gone", "at logoff"]], ["x"]])
        sub = b.send("kvs::subscribe", ["kept"])
        self.assertEqual(b.wait_for(sub)["result"], [[["x", "1"]]])
        port = int(self.server["RPC"].rsplit(":", 1)[1])

        self.assertEqual(send(self.server.folder, "rpc stop"), "ok")
        # Both connections end, and no new one is taken.
        self.assertTrue(self.ended(a))
        self.assertTrue(self.ended(b))
        self.assertFalse(self.accepts(port))

        self.assertEqual(send(self.server.folder, "rpc start"), "ok")
        c = self.client("c")
        # A's connection ended: its logoff registration was applied to the kept store.
        self.assertEqual(c.result("kvs::get", ["kept"]), [[["gone", "at logoff"]]])
        # Its name stays reserved for its lock code.
        self.assertEqual(c.call("auth::bindEndpoint", ["a", "other"])["error"][0], 100418)
        self.assertEqual(send(self.server.folder, "rpc start"), "ok", "starting a running server changes nothing")

    def test_gateway_restart_keeps_port_and_host_key(self):
        first = SshSocks(self.server)
        self.addCleanup(first.stop)
        self.assertEqual(send(self.server.folder, "gateway stop"), "ok")
        first.proc.wait(timeout=15)
        self.assertFalse(self.accepts(self.server["SSH_PORT"], self.server["HOST"]))
        # The web service is not part of the gateway and keeps serving.
        host, port = self.server["WEB"].rsplit(":", 1)
        self.assertTrue(self.accepts(int(port), host))

        self.assertEqual(send(self.server.folder, "gateway start"), "ok")
        # ssh checks the host key against the known_hosts written at the first start.
        again = SshSocks(self.server)
        self.addCleanup(again.stop)
        self.assertTrue(self.accepts(again.port))

    def test_clock_runs_on_from_the_time_set_and_refuses_other_words(self):
        c = self.client("timed")
        for text, answer in (("clock 2014-12-24T10:05:00Z", "ok"), ("clock 2014-12-24 10:05", None),
                             ("clock", "error unknown command"), ("clock 2014-13-24T10:05:00Z", None)):
            got = send(self.server.folder, text)
            if answer is None:
                self.assertTrue(got.startswith("error "), (text, got))
            else:
                self.assertEqual(got, answer, text)
        stamp, ms = c.result("utils::getServerTime", [])
        # Set a moment ago and refused since: it runs on from the time set.
        self.assertRegex(stamp, r"^2014-12-24T10:05:0\dZ$")
        self.assertTrue(0 <= ms < 1000)
        env = dict(os.environ, DEVSERVER_DIR=self.server.folder)
        with open(os.path.join(self.server.folder, "devserver.pid"), "w") as f:
            f.write(str(self.server.proc.pid))
        self.addCleanup(os.remove, os.path.join(self.server.folder, "devserver.pid"))
        for time_text, code in (("2030-01-02T03:04:05Z", 0), ("morgen", 2)):
            out = subprocess.run(["bash", SCRIPT, "clock", time_text], env=env, capture_output=True, text=True,
                                 timeout=60)
            self.assertEqual(out.returncode, code, out.stderr)
        self.assertRegex(c.result("utils::getServerTime", [])[0], r"^2030-01-02T03:04:0\dZ$")

    def test_told_refusals_answer_their_error_count_times_and_are_logged(self):
        c = self.client("refused")
        c.result("kvs::combine", ["held", [["x", "1"]]])
        for text in ("refuse kvs::get held 100522 2", "refuse kvs::combine_and_rm_w_lockCode made 100109 1"):
            self.assertEqual(send(self.server.folder, text), "ok", text)
        # Each told call fails without reaching the store; the rest pass.
        self.assertEqual([c.call("kvs::get", ["held"]).get("error", [0])[0] for _ in range(3)], [100522, 100522, 0])
        self.assertEqual(c.call("kvs::get", ["other"])["error"][0], 100522, "an absent entry as ever")
        self.assertEqual(c.call("kvs::combine_and_rm_w_lockCode", ["made", "k", [["a", "b"]], []])["error"][0],
                         100109)
        self.assertEqual(c.call("kvs::get", ["made"])["error"][0], 100522, "the refused write made nothing")
        self.assertEqual(c.result("kvs::combine_and_rm_w_lockCode", ["made", "k", [["a", "b"]], []]), [])
        # A count of 0 ends what was told.
        self.assertEqual(send(self.server.folder, "refuse kvs::get made 100418 5"), "ok")
        self.assertEqual(send(self.server.folder, "refuse kvs::get made 100418 0"), "ok")
        self.assertEqual(c.result("kvs::get", ["made"]), [[["a", "b"]]])
        with open(os.path.join(self.server.folder, "devserver.log")) as f:
            lines = [line.split(" ", 1) for line in f.read().splitlines()]
        refused = [text for _, text in lines if text.startswith("refused kvs::")]
        self.assertEqual(refused, ["refused kvs::get held: error 100522"] * 2
                         + ["refused kvs::combine_and_rm_w_lockCode made: error 100109"])
        for text in ("refuse kvs::get held 100522", "refuse kvs::nothing held 100522 1", "refuse kvs::get held 99 1",
                     "refuse kvs::get held 100522 1001", "refuse kvs::get held x 1"):
            self.assertTrue(send(self.server.folder, text).startswith("error "), text)
        env = dict(os.environ, DEVSERVER_DIR=self.server.folder)
        with open(os.path.join(self.server.folder, "devserver.pid"), "w") as f:
            f.write(str(self.server.proc.pid))
        self.addCleanup(os.remove, os.path.join(self.server.folder, "devserver.pid"))
        for words, code in (("kvs::get Computer~a#1 100522 1", 0), ("kvs::get held", 2), ("kvs::get a b 1", 2)):
            out = subprocess.run(["bash", SCRIPT, "refuse", words], env=env, capture_output=True, text=True,
                                 timeout=60)
            self.assertEqual(out.returncode, code, out.stderr)
        self.assertEqual(c.call("kvs::get", ["Computer~a#1"])["error"][0], 100522)
        c.result("kvs::combine", ["Computer~a#1", [["y", "2"]]])
        self.assertEqual(c.result("kvs::get", ["Computer~a#1"]), [[["y", "2"]]], "told once, refused once")

    def test_unknown_command_and_script_verbs(self):
        self.assertEqual(send(self.server.folder, "rpc restart"), "error unknown command")
        env = dict(os.environ, DEVSERVER_DIR=self.server.folder)
        # The script finds a running stand-in by its pid file.
        with open(os.path.join(self.server.folder, "devserver.pid"), "w") as f:
            f.write(str(self.server.proc.pid))
        out = subprocess.run(["bash", SCRIPT, "rpc", "stop"], env=env, capture_output=True, text=True, timeout=60)
        self.assertEqual((out.returncode, out.stdout.strip()), (0, "rpc stop: ok"), out.stderr)
        out = subprocess.run(["bash", SCRIPT, "rpc", "start"], env=env, capture_output=True, text=True, timeout=60)
        self.assertEqual(out.returncode, 0, out.stderr)
        self.client("after")
        out = subprocess.run(["bash", SCRIPT, "rpc", "pause"], env=env, capture_output=True, text=True, timeout=60)
        self.assertEqual(out.returncode, 2)
        os.remove(os.path.join(self.server.folder, "devserver.pid"))


if __name__ == "__main__":
    unittest.main()
