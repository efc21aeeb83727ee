"""The JSON-RPC server, driven over plain TCP by a client written from the wire forms."""

import json
import os
import threading
import time
import unittest

from tests.client import RpcClient
from tests.instance import Instance


def fields(pairs):
    return dict((k, v) for k, v in pairs)


class RpcTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = Instance()
        with open(cls.server["ACCOUNTS_FILE"]) as f:
            cls.account = json.load(f)["accounts"][0]

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()

    def client(self, name=None, code="lock1"):
        c = RpcClient.direct(self.server["RPC"], home=name or "anon")
        self.addCleanup(c.close)
        if name:
            self.assertEqual(c.result("auth::bindEndpoint", [name, code]), [])
        return c

    def test_bind_with_lock_codes(self):
        a = self.client("host.$1f4", "code-a")
        b = RpcClient.direct(self.server["RPC"])
        self.addCleanup(b.close)
        reply = b.call("auth::bindEndpoint", ["host.$1f4", "code-b"])
        self.assertEqual(reply["error"], [100418, "dl_WrongLockCode"])
        self.assertEqual(reply["id"], ["c", 1])
        a.close()
        # The name stays reserved for its lock code after its connection ends.
        self.assertEqual(b.call("auth::bindEndpoint", ["host.$1f4", "code-b"])["error"][0], 100418)
        self.assertIn("result", b.call("auth::bindEndpoint", ["host.$1f4", "code-a"]))

    def test_same_lock_code_takes_the_name_over(self):
        old, caller = self.client("moving", "same"), self.client("caller-m")
        new = self.client("moving", "same")
        # The connection that lost the name can no longer call under it.
        self.assertEqual(old.call("loopback::echo", [], home="caller-m")["error"][0], 100263)
        seq = caller.send("loopback::echo_wo_args", [], home="moving")
        request = new.next_request()
        new.sock.sendall(json.dumps({"result": [], "id": request["id"]}).encode() + b"\n")
        self.assertEqual(caller.wait_for(seq)["result"], [])
        old.close()
        # The old connection's end, noticed on a server thread, leaves the name with the new one.
        time.sleep(0.5)
        seq = caller.send("loopback::echo_wo_args", [], home="moving")
        self.assertEqual(new.next_request()["id"][1], seq)

    def test_time_address_and_echo(self):
        c = self.client()
        stamp, ms = c.result("utils::getServerTime", [])
        self.assertRegex(stamp, r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$")
        self.assertTrue(0 <= ms < 1000)
        self.assertEqual(c.result("utils::getServerAddress", [])[0], "127.0.0.1")
        for params in ([], ["a"], ["a", "b"], [[["k", "v"]]]):
            self.assertEqual(c.result("loopback::echo", params), params)
        self.assertEqual(c.result("loopback::echo_wo_args", ["x"]), [])
        seq = c.send("loopback::echoMultiple", ["t", 3])
        replies = [c.wait_for(seq) for _ in range(4)]
        self.assertEqual([r.get("result") for r in replies[:3]], [["t"]] * 3)
        self.assertEqual(replies[3]["error"], [100208, "sl_EndOfStream"])

    def test_errors_of_the_server(self):
        c = self.client()
        cases = [
            ("nosuch::method", [], 100121),
            ("kvs::get", [], 100518),
            ("kvs::get", [5], 100518),
            ("kvs::combine", ["k", [["a"]]], 100518),
            ("kvs::get", ["missing-key"], 100522),
            ("auth::bindEndpoint", ["a/b", "x"], 100518),
            ("auth::bindEndpoint", ["", "x"], 100518),
            ("auth::bindEndpoint", ["server", "x"], 100418),
            ("auth::loginViaUserCredentials", [self.account["email"], "wrong"], 100235),
        ]
        for method, params, code in cases:
            self.assertEqual(c.call(method, params)["error"][0], code, method)

    def test_bad_texts_are_dropped_and_the_connection_lives(self):
        c = self.client()
        c.sock.sendall(b'{"method":"server/x"}\n[1,2]\n{"id":["c",1]}\nnot json\n')
        c.sock.sendall(b'{"a":' + b"[" * 100000 + b"]" * 100000 + b"}\n")
        self.assertEqual(c.result("loopback::echo", ["still"]), ["still"])

    def test_oversized_text_ends_the_connection(self):
        c = self.client()
        c.sock.sendall(b'{"a":"' + b"x" * (1 << 20) + b"x")
        with self.assertRaises(OSError):
            c.read(5)

    def test_login_identify_logoff(self):
        c = self.client()
        company_id, _, supporter, company = c.result(
            "auth::loginViaUserCredentials", [self.account["email"], self.account["password"]])
        self.assertEqual(company_id, self.account["companyId"])
        self.assertEqual(supporter[:2], ["1.0", self.account["email"]])
        self.assertEqual(company[:3], ["1.0", self.account["companyEmail"], self.account["companyName"]])
        self.assertEqual(company[3], [supporter])
        self.assertEqual(c.result("auth::identify", [self.account["companyId"]]), [company])
        self.assertEqual(c.call("auth::identify", ["nobody"])["error"][0], 100522)
        self.assertEqual(c.result("auth::logoff", []), [])

    def test_store_calls_and_subscription(self):
        w, r = self.client("writer1"), self.client("reader1")
        self.assertEqual(w.result("kvs::combine_and_rm_w_lockCode", ["obj", "L", [["a", "1"], ["b", "2"]], []]), [])
        self.assertEqual(fields(r.result("kvs::get", ["obj"])[0]), {"a": "1", "b": "2"})
        sub = r.send("kvs::subscribe", ["obj"])
        self.assertEqual(fields(r.wait_for(sub)["result"][0]), {"a": "1", "b": "2"})
        w.result("kvs::combine_and_rm_w_lockCode", ["obj", "L", [["c", "3"]], ["a"]])
        self.assertEqual(fields(r.wait_for(sub)["result"][0]), {"b": "2", "c": "3"})
        self.assertEqual(w.call("kvs::combine", ["obj", [["x", "1"]]])["error"][0], 100418)
        self.assertEqual(r.call("kvs::subscribe_w_lockCode", ["obj", "bad"])["error"][0], 100418)
        sub2 = r.send("kvs::subscribe_w_lockCode", ["obj", "L"])
        self.assertIn("result", r.wait_for(sub2))
        r.result("kvs::unsubscribe", ["obj"])
        w.result("kvs::combine_and_rm_w_lockCode", ["obj", "L", [["d", "4"]], []])
        # Unsubscribed: the next thing this reader hears for either subscription is nothing.
        self.assertEqual(fields(r.result("kvs::get", ["obj"])[0])["d"], "4")
        self.assertEqual(r.inbox, [])
        sub3 = r.send("kvs::subscribe", ["obj"])
        r.wait_for(sub3)
        w.result("kvs::remove", [["obj"]])
        self.assertEqual(r.wait_for(sub3)["error"], [100417, "dl_KeyRemoved"])
        self.assertEqual(r.call("kvs::subscribe", ["obj"])["error"][0], 100522)

    def test_concurrent_writers_reach_a_subscriber_in_store_order(self):
        writers = [self.client("racer%d" % i) for i in range(6)]
        reader = self.client("race-reader")
        writers[0].result("kvs::combine", ["race", [["start", "1"]]])
        sub = reader.send("kvs::subscribe", ["race"])
        reader.wait_for(sub)
        rounds = 60

        def write(i):
            for n in range(rounds):
                writers[i].result("kvs::combine", ["race", [["w%d" % i, "%03d" % n]]])

        threads = [threading.Thread(target=write, args=(i,)) for i in range(len(writers))]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        final = fields(reader.result("kvs::get", ["race"])[0])
        # Each writer's own value only grows, so no state may show one older than a state before it.
        seen = {}
        while seen != final:
            state = fields(reader.wait_for(sub)["result"][0])
            for name, value in state.items():
                self.assertGreaterEqual(value, seen.get(name, ""), "a stale state came after a newer one")
            seen = state

    def test_expiry(self):
        c = self.client()
        c.result("kvs::combine_and_expire", ["short", [["a", "1"]], 1])
        c.result("kvs::combine", ["long", [["a", "1"]]])
        c.result("kvs::expire", [["long", "absent"], 1])
        c.result("kvs::expire", [[], 1])
        sub = c.send("kvs::subscribe", ["short"])
        c.wait_for(sub)
        self.assertEqual(c.wait_for(sub, timeout=5)["error"][0], 100417)
        self.assertEqual(c.call("kvs::get", ["long"])["error"][0], 100522)

    def test_rm_after_logoff_on_logoff_and_on_connection_end(self):
        for end in ("logoff", "close"):
            key = "entry-" + end
            w, r = self.client("w-" + end), self.client("r-" + end)
            w.result("kvs::combine", [key, [["stay", "1"], ["online", "yes"]]])
            w.result("kvs::combine_and_rm_after_logoff", [key, "", [], ["online"]])
            sub = r.send("kvs::subscribe", [key])
            self.assertEqual(fields(r.wait_for(sub)["result"][0]), {"stay": "1", "online": "yes"})
            if end == "logoff":
                w.result("auth::logoff", [])
            else:
                w.close()
            self.assertEqual(fields(r.wait_for(sub)["result"][0]), {"stay": "1"})

    def test_binds_and_echoes_are_logged_without_lock_codes(self):
        a = self.client("logged.$a1", "secret-code-1")
        b = RpcClient.direct(self.server["RPC"])
        self.addCleanup(b.close)
        self.assertEqual(b.call("auth::bindEndpoint", ["logged.$a1", "secret-code-2"])["error"][0], 100418)
        before = time.time()
        for _ in range(2):
            a.result("loopback::echo", [])
        with open(os.path.join(self.server.folder, "devserver.log")) as f:
            lines = f.read().splitlines()
        bound = [line for line in lines if line.endswith(" bound logged.$a1")]
        refused = [line for line in lines if line.endswith(" refused logged.$a1: held under another lock code")]
        echoes = [line for line in lines if line.endswith(" echo from logged.$a1")]
        self.assertEqual((len(bound), len(refused), len(echoes)), (1, 1, 2))
        # Each line starts with the POSIX time of the event in milliseconds.
        self.assertTrue(all(abs(float(line.split()[0]) - before) < 5 for line in echoes))
        self.assertFalse(any("secret-code" in line for line in lines))

    def test_store_calls_on_an_entry_of_another_lock_code_are_logged_without_codes(self):
        a = self.client()
        self.assertEqual(a.result("kvs::combine_and_rm_w_lockCode", ["locked-k", "secret-code-9", [["x", "1"]], []]),
                         [])
        for method, params in (("kvs::combine_and_rm_w_lockCode", ["locked-k", "secret-code-8", [], []]),
                               ("kvs::subscribe_w_lockCode", ["locked-k", "secret-code-7"]),
                               ("kvs::combine", ["locked-k", [["y", "2"]]])):
            self.assertEqual(a.call(method, params)["error"][0], 100418, method)
        self.assertEqual(a.call("kvs::get", ["absent-k"])["error"][0], 100522)
        with open(os.path.join(self.server.folder, "devserver.log")) as f:
            lines = f.read().splitlines()
        refused = [line.split(" ", 1)[1] for line in lines if "-k: error " in line]
        self.assertEqual(refused, ["refused kvs::combine_and_rm_w_lockCode locked-k: error 100418",
                                   "refused kvs::subscribe_w_lockCode locked-k: error 100418",
                                   "refused kvs::combine locked-k: error 100418"])
        self.assertFalse(any("secret-code" in line for line in lines))

    def test_relay_overwrites_id_home(self):
        a, b = self.client("peer-a"), self.client("peer-b")
        seq = a.send("loopback::echo", ["hi"], home="peer-b", id_home="forged-name")
        request = b.next_request()
        self.assertEqual(request["method"], "peer-b/loopback::echo")
        self.assertEqual(request["params"], ["hi"])
        self.assertEqual(request["id"][0], "peer-a")
        b.sock.sendall(json.dumps({"result": ["hi"], "id": request["id"]}).encode() + b"\n")
        self.assertEqual(a.wait_for(seq), {"result": ["hi"], "id": ["forged-name", seq]})
        # Several answers reach the caller until an error ends the call.
        seq = a.send("loopback::echoMultiple", ["m", 2], home="peer-b")
        request = b.next_request()
        for reply in ({"result": ["m"]}, {"result": ["m"]}, {"error": [100999, "xx_PeersOwnError"]}):
            b.sock.sendall(json.dumps(dict(reply, id=request["id"])).encode() + b"\n")
        answers = [a.wait_for(seq) for _ in range(3)]
        self.assertEqual([x.get("result") for x in answers], [["m"], ["m"], None])
        self.assertEqual(answers[2]["error"], [100999, "xx_PeersOwnError"])
        # A call pending at a target that goes away ends with the connection's loss.
        seq = a.send("loopback::echo", ["x"], home="peer-b")
        b.next_request()
        b.close()
        self.assertEqual(a.wait_for(seq)["error"][0], 100200)

    def test_relay_refused_for_unbound_callers_and_unknown_targets(self):
        anon, bound = self.client(), self.client("peer-c")
        self.assertEqual(anon.call("loopback::echo", [], home="peer-c")["error"][0], 100263)
        self.assertEqual(bound.call("loopback::echo", [], home="nobody-here")["error"][0], 100522)


if __name__ == "__main__":
    unittest.main()
