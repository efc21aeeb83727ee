"""The acceptance paths: ssh -D to the gateway, curl and a JSON-RPC client through its SOCKS5
port; the web services; the HTTP tunnel service carrying an ssh connection."""

import http.client
import io
import json
import os
import socket
import ssl
import subprocess
import threading
import time
import unittest
import urllib.error
import urllib.request
import zipfile

from tests.client import RpcClient, TunnelClient, http_factory, socks5_connect
from tests.instance import Instance, SshSocks


class GatewayTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = Instance(DEVSERVER_ALIVE='["ok",["1.0.0.0","9.0.0.0"]]')

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def socks(self):
        tunnel = SshSocks(self.server)
        self.addCleanup(tunnel.stop)
        return tunnel

    def test_curl_fetches_alive_check_through_ssh_socks(self):
        tunnel = self.socks()
        out = subprocess.run(["curl", "-sS", "--max-time", "10", "--socks5-hostname", "127.0.0.1:%d" % tunnel.port,
                              "http://%s/alive/check.json" % self.server["WEB"]],
                             capture_output=True, timeout=20)
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertEqual(json.loads(out.stdout), ["ok", ["1.0.0.0", "9.0.0.0"]])

    def test_rpc_client_through_ssh_socks(self):
        tunnel = self.socks()
        host, port = self.server["RPC"].rsplit(":", 1)
        c = RpcClient(socks5_connect(tunnel.port, host, int(port)), home="via-ssh")
        self.addCleanup(c.close)
        self.assertEqual(c.result("auth::bindEndpoint", ["via-ssh", "code"]), [])
        self.assertEqual(len(c.result("utils::getServerTime", [])), 2)
        c.result("kvs::combine", ["ssh-key", [["a", "1"]]])
        self.assertEqual(c.result("kvs::get", ["ssh-key"]), [[["a", "1"]]])
        sub = c.send("kvs::subscribe", ["ssh-key"])
        self.assertEqual(c.wait_for(sub)["result"], [[["a", "1"]]])
        c.result("kvs::remove", [["ssh-key"]])
        self.assertEqual(c.wait_for(sub)["error"][0], 100417)

    def test_forwardings_stay_on_loopback(self):
        with socket.socket() as s:
            s.bind(("127.0.0.1", 0))
            port = s.getsockname()[1]
        host, web_port = self.server["WEB"].rsplit(":", 1)
        forward = SshSocks(self.server, ["-R", "127.0.0.1:%d:%s:%s" % (port, host, web_port)])
        self.addCleanup(forward.stop)
        # The remote forwarding is confirmed a moment after the login.
        for _ in range(50):
            try:
                with urllib.request.urlopen("http://127.0.0.1:%d/alive/check.json" % port, timeout=10) as r:
                    self.assertEqual(json.loads(r.read())[0], "ok")
                    break
            except urllib.error.URLError:
                time.sleep(0.1)
        else:
            self.fail("remote forwarding on loopback did not open")
        try:
            refused = subprocess.run(
                ["ssh", "-N", "-o", "BatchMode=yes", "-o", "ExitOnForwardFailure=yes", "-o", "StrictHostKeyChecking=yes",
                 "-o", "UserKnownHostsFile=" + self.server["KNOWN_HOSTS"], "-i", self.server["SSH_KEY"],
                 "-p", str(self.server["SSH_PORT"]), "-R", "0.0.0.0:%d:%s:%s" % (port + 1, host, web_port),
                 "%s@%s" % (self.server["SSH_USER"], self.server["HOST"])], capture_output=True, timeout=20)
        except subprocess.TimeoutExpired:
            self.fail("a remote forwarding on every address was allowed")
        self.assertIn(b"remote port forwarding failed", refused.stderr)
        tunnel = self.socks()
        with self.assertRaises(OSError):
            socks5_connect(tunnel.port, "192.0.2.1", 80).close()
        denied = b"to connect to host 192.0.2.1 port 80, but the request was denied"
        for _ in range(50):
            with open(os.path.join(self.server.folder, "sshd.log"), "rb") as f:
                if denied in f.read():
                    break
            time.sleep(0.1)
        else:
            self.fail("sshd did not deny a forwarding away from loopback")

    def test_only_the_test_key_logs_in(self):
        other = os.path.join(self.server.folder, "other_key")
        subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", other], check=True, timeout=30)
        out = subprocess.run(
            ["ssh", "-o", "BatchMode=yes", "-o", "StrictHostKeyChecking=yes", "-o", "IdentitiesOnly=yes",
             "-o", "UserKnownHostsFile=" + self.server["KNOWN_HOSTS"], "-i", other,
             "-p", str(self.server["SSH_PORT"]), "%s@%s" % (self.server["SSH_USER"], self.server["HOST"]), "true"],
            capture_output=True, timeout=20)
        self.assertNotEqual(out.returncode, 0)
        self.assertIn(b"Permission denied", out.stderr)

    def test_detection_probes_and_relay(self):
        host = self.server["HOST"]
        context = ssl.create_default_context(cafile=self.server["CA"])
        https = "https://%s:%d/detect.cgi" % (host, self.server["HTTPS_PORT"])
        http = "http://%s:%d/detect.cgi" % (host, self.server["HTTP_PORT"])
        for url, data in ((https, None), (http, None), (http, b"detect=1")):
            with urllib.request.urlopen(url, data=data, timeout=10, context=context if url == https else None) as r:
                self.assertEqual((r.status, r.read()), (200, b"OK"), url)
        with self.assertRaises(urllib.error.URLError):
            urllib.request.urlopen(https, timeout=10, context=ssl.create_default_context())
        with socket.create_connection((host, self.server["RELAY_PORT"]), timeout=10) as s:
            s.sendall(b"DETECT RELAY\r\n\r\n")
            answer = s.recv(1000)
        self.assertIn(b"OK", answer)
        self.assertIn(self.server["RELAY_TOKEN"].encode(), answer)
        self.assertRegex(self.server["RELAY_TOKEN"], r"^\d{5}$")

    def test_update_repository(self):
        base = self.server["UPDATE_URL"]
        with urllib.request.urlopen(base + "updateinfo.xml", timeout=10) as r:
            xml = r.read()
        self.assertIn(b"<updateinfo>", xml)
        with urllib.request.urlopen(base + "updateinfo.zip", timeout=10) as r:
            packed = r.read()
        self.assertEqual(packed[:4], b"PK\x03\x04")
        with zipfile.ZipFile(io.BytesIO(packed)) as z:
            self.assertEqual(z.read(z.namelist()[0]), xml)
        self.assertEqual(self.server["UPDATE_DIR"], os.path.join(self.server.folder, "update"))
        for bad in ("../devserver.json", "%2e%2e/accounts.json", ".hidden", ""):
            with self.assertRaises(urllib.error.HTTPError) as caught:
                urllib.request.urlopen(base + bad, timeout=10)
            self.assertEqual(caught.exception.code, 404, bad)

    def test_update_file_beside_a_cut_breaks_off(self):
        folder = self.server["UPDATE_DIR"]
        with open(os.path.join(folder, "cut.bin"), "wb") as f:
            f.write(b"x" * 5000)
        with open(os.path.join(folder, "cut.bin.cut"), "w") as f:
            f.write("1000\n")
        with urllib.request.urlopen(self.server["UPDATE_URL"] + "cut.bin", timeout=10) as r:
            self.assertEqual(r.headers["Content-Length"], "5000")
            with self.assertRaises(http.client.IncompleteRead) as caught:
                r.read()
        self.assertEqual(len(caught.exception.partial), 1000)
        with open(os.path.join(folder, "cut.bin.cut"), "w") as f:
            f.write("not a number")
        with urllib.request.urlopen(self.server["UPDATE_URL"] + "cut.bin", timeout=10) as r:
            self.assertEqual(len(r.read()), 5000)

    def tunnel_factories(self):
        host = self.server["HOST"]
        context = ssl.create_default_context(cafile=self.server["CA"])
        return {"http": http_factory(host, self.server["HTTP_PORT"]),
                "https": http_factory(host, self.server["HTTPS_PORT"], context)}

    def test_tunnel_answers(self):
        factory = self.tunnel_factories()["http"]
        for destination in ("127.0.0.1:8123", "example.org:443", "127.0.0.1"):
            with self.assertRaises(OSError) as caught:
                TunnelClient(factory, destination)
            self.assertIn("FAILED", str(caught.exception))
        t = TunnelClient(factory, "127.0.0.1:443")
        banner = b""
        for _ in range(50):
            banner += t.transfer()
            if b"\n" in banner:
                break
        self.assertTrue(banner.startswith(b"SSH-2.0-"), banner)
        t.close()
        self.assertIsNone(t.transfer())
        # A handle the service never gave out, and a body past the bound.
        t.handle ^= 0x5A5A5A5A
        self.assertIsNone(t.transfer())
        conn = factory()
        self.addCleanup(conn.close)
        conn.putrequest("POST", "/transfer.cgi")
        conn.putheader("Content-Length", str(64 << 20))
        conn.endheaders()
        self.assertEqual(conn.getresponse().status, 413)

    def test_tunnel_holds_only_an_empty_poll(self):
        # The client sends its next bytes only after an answer: one that carries bytes must not
        # wait out the poll's hold, or a customer's screen goes up at a few kilobytes a poll.
        t = TunnelClient(self.tunnel_factories()["http"], "127.0.0.1:443")
        self.addCleanup(t.close)
        banner = b""
        for _ in range(50):
            banner += t.transfer()
            if b"\n" in banner:
                break
        timings = {}
        for name, data in (("empty", b""), ("carrying", b"SSH-2.0-")):
            start = time.monotonic()
            self.assertEqual(t.transfer(data), b"")
            timings[name] = time.monotonic() - start
        self.assertGreater(timings["empty"], 0.15, timings)
        self.assertLess(timings["carrying"], 0.1, timings)

    def test_tunnel_answer_leaves_in_one_write(self):
        # An answer split in two writes waits some 40 ms between them (Nagle against the peer's
        # delayed acknowledgement) once a kept-alive connection leaves its quick start. One
        # write arrives on loopback as one piece.
        host, port = self.server["HOST"], self.server["HTTP_PORT"]
        body = b"\x01\x5a\x5a\x5a\x5a\x00"
        request = (b"POST /transfer.cgi HTTP/1.1\r\nHost: %s\r\nContent-Length: %d\r\n\r\n%s"
                   % (host.encode(), len(body), body))
        with socket.create_connection((host, port), timeout=10) as raw:
            for i in range(30):
                raw.sendall(request)
                first = raw.recv(65536)
                self.assertTrue(first.startswith(b"HTTP/1.1 500 "), (i, first))
                self.assertTrue(first.endswith(b"\r\n\r\nclose"), (i, first))

    def test_tunnel_carries_ssh(self):
        for scheme, factory in self.tunnel_factories().items():
            with self.subTest(scheme=scheme):
                self._ssh_over_tunnel(factory)

    def test_sessions_run_with_the_run_folder_as_home(self):
        # The account's own start files stay out of the gateway's sessions.
        out = subprocess.run(
            ["ssh", "-o", "BatchMode=yes", "-o", "StrictHostKeyChecking=yes",
             "-o", "UserKnownHostsFile=" + self.server["KNOWN_HOSTS"], "-i", self.server["SSH_KEY"],
             "-p", str(self.server["SSH_PORT"]), "%s@%s" % (self.server["SSH_USER"], self.server["HOST"]),
             "echo $HOME"],
            capture_output=True, timeout=20)
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertEqual(out.stdout.decode().strip(), self.server.folder)

    def _ssh_over_tunnel(self, factory):
        # A local port whose connections the tunnel client carries, as the program's tunnel does.
        listener = socket.socket()
        listener.bind(("127.0.0.1", 0))
        listener.listen(1)
        listener.settimeout(20)
        port = listener.getsockname()[1]
        errors = []

        def pump():
            try:
                conn, _ = listener.accept()
                conn.settimeout(0.05)
                t = TunnelClient(factory, "127.0.0.1:443")
                while True:
                    try:
                        out = conn.recv(65536)
                        if not out:
                            break
                    except socket.timeout:
                        out = b""
                    back = t.transfer(out)
                    if back is None:
                        break
                    conn.sendall(back)
                t.close()
                conn.close()
            except OSError as e:
                errors.append(e)

        worker = threading.Thread(target=pump, daemon=True)
        worker.start()
        out = subprocess.run(
            ["ssh", "-o", "BatchMode=yes", "-o", "StrictHostKeyChecking=yes",
             "-o", "UserKnownHostsFile=" + self.server["KNOWN_HOSTS"],
             "-o", "HostKeyAlias=[%s]:%d" % (self.server["HOST"], self.server["SSH_PORT"]),
             "-o", "ConnectTimeout=15", "-i", self.server["SSH_KEY"], "-p", str(port),
             "%s@127.0.0.1" % self.server["SSH_USER"], "echo", "through-the-tunnel"],
            capture_output=True, timeout=60)
        worker.join(20)
        listener.close()
        self.assertEqual(out.returncode, 0, out.stderr)
        self.assertEqual(out.stdout.strip(), b"through-the-tunnel")
        self.assertEqual(errors, [])


if __name__ == "__main__":
    unittest.main()
