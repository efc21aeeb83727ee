"""The text splitter and the key-value store on their own."""

import socket
import threading
import unittest

from devserver import rpcsession, rpcwire
from devserver.relay import RelayServer
from devserver.jsonframe import TextSplitter
from devserver.kvs import Store, Subscriber
from devserver.tunnel import MAX_ANSWER, Tunnels


class TextSplitterTest(unittest.TestCase):
    def test_cuts_texts_by_brackets(self):
        cases = [
            ([b'{"a":1}\n[2]\n'], [b'{"a":1}', b'[2]']),
            ([b'{"a"', b':[1,', b'2]}\nrest'], [b'{"a":[1,2]}']),
            ([b'{"s":"}]\\"{"}'], [b'{"s":"}]\\"{"}']),
            ([b'{"s":"x\\\\"}'], [b'{"s":"x\\\\"}']),
            ([b'"top" 12 true {"o":0}'], [b'{"o":0}']),
            ([b'"a{b" ', b'"[" {"o":0}'], [b'{"o":0}']),
            ([b'{"a":[}]'], [b'{"a":[}]']),
        ]
        for pieces, expected in cases:
            splitter = TextSplitter(1000)
            found = []
            for piece in pieces:
                found += splitter.feed(piece)
            self.assertEqual(found, expected, pieces)

    def test_keeps_a_split_text_and_bounds_its_length(self):
        splitter = TextSplitter(16)
        self.assertEqual(splitter.feed(b'{"a":'), [])
        self.assertTrue(splitter.pending())
        self.assertFalse(splitter.overflowed)
        self.assertEqual(splitter.feed(b'"' + b"x" * 20), [])
        self.assertTrue(splitter.overflowed)
        self.assertEqual(splitter.feed(b'"}[1]'), [])


class Clock:
    def __init__(self):
        self.now = 100.0

    def __call__(self):
        return self.now


class StoreTest(unittest.TestCase):
    def setUp(self):
        self.clock = Clock()
        self.store = Store(max_entries=3, clock=self.clock)
        self.sub = Subscriber("session", "c", 1)

    def test_lock_code_guards_writes_and_guarded_subscriptions(self):
        self.store.combine_w_lock_code("k", "code", {"a": "1"}, [])
        for write in (lambda: self.store.combine("k", {"b": "2"}),
                      lambda: self.store.combine_w_lock_code("k", "other", {"b": "2"}, []),
                      lambda: self.store.combine_and_expire("k", {"b": "2"}, 5),
                      lambda: self.store.after_logoff("o", "k", "other", {}, ["a"]),
                      lambda: self.store.subscribe("k", "other", self.sub)):
            with self.assertRaises(rpcwire.RpcError) as caught:
                write()
            self.assertEqual(caught.exception.code, rpcwire.WRONG_LOCK_CODE)
        self.assertEqual(self.store.get("k"), {"a": "1"})
        self.assertEqual(self.store.subscribe("k", None, self.sub), {"a": "1"})

    def test_subscribers_hear_changes_only(self):
        self.store.combine("k", {"a": "1"})
        self.store.subscribe("k", None, self.sub)
        self.assertEqual(self.store.combine("k", {"a": "1"}), [])
        self.assertEqual(self.store.combine_w_lock_code("k", "", {"b": "2"}, ["a"]), [(self.sub, {"b": "2"})])
        self.assertEqual(self.store.remove(["k"]), [(self.sub, rpcwire.KEY_REMOVED)])

    def test_expiry_removes_the_entry_and_tells_subscribers(self):
        self.store.combine_and_expire("k", {"a": "1"}, 10)
        self.store.combine("p", {"a": "1"})
        self.store.expire(["p"], 20)
        self.store.subscribe("k", None, self.sub)
        self.clock.now += 10
        with self.assertRaises(rpcwire.RpcError):
            self.store.get("k")
        self.assertEqual(self.store.sweep(), [(self.sub, rpcwire.KEY_REMOVED)])
        self.assertEqual(self.store.get("p"), {"a": "1"})
        self.clock.now += 10
        self.store.sweep()
        with self.assertRaises(rpcwire.RpcError) as caught:
            self.store.get("p")
        self.assertEqual(caught.exception.code, rpcwire.DOES_NOT_EXIST)

    def test_logoff_applies_the_owners_registrations_once(self):
        self.store.combine("k", {"keep": "1", "gone": "2"})
        self.store.after_logoff("owner", "k", "", {"state": "off"}, ["gone"])
        self.store.after_logoff("other", "k", "", {}, ["keep"])
        self.store.subscribe("k", None, self.sub)
        self.assertEqual(self.store.logged_off("owner"), [(self.sub, {"keep": "1", "state": "off"})])
        self.assertEqual(self.store.logged_off("owner"), [])
        self.assertEqual(self.store.get("k"), {"keep": "1", "state": "off"})

    def test_entry_count_is_bounded(self):
        for key in ("a", "b", "c"):
            self.store.combine(key, {})
        with self.assertRaises(rpcwire.RpcError):
            self.store.combine("d", {})


class ConnectionBoundTest(unittest.TestCase):
    def test_connections_beyond_the_bound_are_closed(self):
        server = RelayServer(("127.0.0.1", 0))
        server.max_connections = 2
        threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.05}, daemon=True).start()
        self.addCleanup(server.server_close)
        self.addCleanup(server.shutdown)
        held = [socket.create_connection(server.server_address, timeout=5) for _ in range(2)]
        for sock in held:
            self.addCleanup(sock.close)
        extra = socket.create_connection(server.server_address, timeout=5)
        self.addCleanup(extra.close)
        self.assertEqual(extra.recv(100), b"")
        held[0].sendall(b"DETECT RELAY\r\n\r\n")
        self.assertTrue(held[0].recv(100).startswith(b"OK "))


class SessionBoundsTest(unittest.TestCase):
    def read_all(self, *sends, **limits):
        for name, value in limits.items():
            self.addCleanup(setattr, rpcsession, name, getattr(rpcsession, name))
            setattr(rpcsession, name, value)
        ours, peer = socket.socketpair()
        self.addCleanup(peer.close)
        self.addCleanup(ours.close)
        for data in sends:
            peer.sendall(data)
        found = []
        reader = threading.Thread(target=lambda: found.extend(rpcsession.Session(ours, None).texts()), daemon=True)
        reader.start()
        reader.join(10)
        self.assertFalse(reader.is_alive(), "the session kept reading past its bound")
        return found

    def test_a_text_begun_and_not_ended_in_time_ends_the_session(self):
        self.assertEqual(self.read_all(b'{"a":1}\n{"b":', PARTIAL_LIMIT=1.0), [b'{"a":1}'])

    def test_an_idle_session_ends(self):
        self.assertEqual(self.read_all(b"\n", IDLE_LIMIT=1.0), [])

    def test_a_text_past_the_size_bound_ends_the_session(self):
        self.assertEqual(self.read_all(b'[1]{"a":"' + b"x" * 200, MAX_TEXT=100), [b"[1]"])


if __name__ == "__main__":
    unittest.main()


class TunnelAnswerTest(unittest.TestCase):
    def test_answers_carry_the_bytes_in_order_within_the_bound(self):
        listener = socket.create_server(("127.0.0.1", 0))
        self.addCleanup(listener.close)
        tunnels = Tunnels({"dest:1": listener.getsockname()})
        self.addCleanup(tunnels.close_all)
        answer = tunnels.connect(b"\x01dest:1\x00")
        self.assertTrue(answer.startswith("OK "), answer)
        request = b"\x01" + int(answer.split()[1]).to_bytes(4, "little") + b"\x00"
        dest, _ = listener.accept()
        self.addCleanup(dest.close)
        # Pieces larger and smaller than one answer, so answers split and join them.
        sent = b"".join(bytes([n]) * size for n, size in ((1, MAX_ANSWER + 300000), (2, 500000), (3, 10)))
        dest.sendall(sent)
        # Everything held by the service first, so the first answer has to cut a piece.
        handle = int(answer.split()[1])
        conn = tunnels._conns[handle]
        with conn.cond:
            self.assertTrue(conn.cond.wait_for(lambda: conn.rx_bytes == len(sent), timeout=30))
        got = b""
        for _ in range(1000):
            if len(got) >= len(sent):
                break
            status, body = tunnels.transfer(request)
            self.assertEqual(status, 200)
            self.assertEqual(len(body), min(MAX_ANSWER, len(sent) - len(got)))
            got += body
        self.assertTrue(got == sent, (len(got), len(sent)))
        dest.close()
        for _ in range(100):
            status, body = tunnels.transfer(request)
            if status != 200:
                break
            self.assertEqual(body, b"")
        self.assertEqual((status, body), (500, b"close"))
