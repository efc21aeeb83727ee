"""The JSON-RPC server: endpoint names, login, time, echo, the key-value store and relaying of
calls between bound endpoints.

A relayed call reaches its target with `idHome` set to the caller's bound name, so the receiver
can trust it to tell who called.

Binds, echoes and refused store calls write one line each to standard error (the run folder's
devserver.log), led by the POSIX time in seconds with milliseconds: "<time> bound <name>",
"<time> refused <name>: held under another lock code", "<time> echo from <name>", and for a store
call on an entry held under another lock code or one refused as told (`refuse`),
"<time> refused <method> <key>: error <code>". Lock codes are never written.
"""

import datetime
import socketserver
import sys
import threading
import time

from . import params as P
from . import rpcwire
from .accounts import supporter_form
from .bounded import BoundedThreadingMixIn
from .kvs import Store, Subscriber
from .rpcsession import Session
from .rpcwire import RpcError

MAX_NAME = 200
MAX_RESERVED = 10000
MAX_TOLD_REFUSALS = 1000
# How long a stop waits for its dropped connections' ends to be handled.
STOP_WAIT = 10.0


def log(text):
    sys.stderr.write("%.3f %s\n" % (time.time(), text))
    sys.stderr.flush()


def _valid_name(name):
    return 0 < len(name) <= MAX_NAME and all(c >= " " and c not in '/"\\' for c in name)


def _key_of(params):
    """The key a store call names first; None for a call without one."""
    if isinstance(params, list) and params and isinstance(params[0], str):
        return params[0]
    return None


def _plain_key(key):
    """A key as one word of printable ASCII, as `refuse` names keys."""
    return 0 < len(key) <= MAX_NAME and all(" " < c <= "~" for c in key)


def _loggable(key):
    """A caller's key as one line: control characters replaced, cut at MAX_NAME."""
    return "".join(c if c >= " " else "?" for c in key[:MAX_NAME])


class RpcCore:
    def __init__(self, accounts, server_address):
        self.store = Store(post=self._queue)
        self.accounts = accounts
        self.server_address = server_address
        self._lock = threading.Lock()
        # Seconds added to this machine's clock in what the server tells as its time.
        self._clock_offset = 0.0
        self._names = {}  # name -> [lock code, session or None]
        # (method, key) -> [error code, calls still to refuse]
        self._told = {}
        self._methods = {
            "auth::bindEndpoint": self._bind,
            "auth::loginViaUserCredentials": self._login,
            "auth::logoff": self._logoff,
            "auth::identify": self._identify,
            "utils::getServerTime": self._time,
            "utils::getServerAddress": lambda s, p, i: [self.server_address],
            "loopback::echo": self._echo,
            "loopback::echo_wo_args": lambda s, p, i: [],
            "loopback::echoMultiple": self._echo_multiple,
            "kvs::combine": self._combine,
            "kvs::combine_and_rm_w_lockCode": self._combine_w_code,
            "kvs::combine_and_rm_after_logoff": self._after_logoff,
            "kvs::combine_and_expire": self._combine_expire,
            "kvs::expire": self._expire,
            "kvs::remove": self._remove,
            "kvs::get": self._get,
            "kvs::subscribe": self._subscribe,
            "kvs::subscribe_w_lockCode": self._subscribe_w_code,
            "kvs::unsubscribe": self._unsubscribe,
        }

    # -- delivery --

    @staticmethod
    def _queue(notices):
        for sub, what in notices:
            if isinstance(what, int):
                sub.session.queue(rpcwire.error(what, sub.id_home, sub.seq))
            else:
                sub.session.queue(rpcwire.success([P.fields_form(what)], sub.id_home, sub.seq))

    @staticmethod
    def deliver(notices):
        """Sends what the store queued for these notices' sessions, in the store's order."""
        for session in {id(sub.session): sub.session for sub, _ in notices}.values():
            session.flush()

    # -- one received text --

    def handle(self, session, text):
        try:
            kind, msg = rpcwire.parse(text)
        except rpcwire.BadMessage:
            return
        id_home, seq = msg["id"]
        if kind != "request":
            self._route_reply(session, kind, msg, id_home, seq)
            return
        home, obj, method = rpcwire.split_address(msg["method"])
        if home and home != "server":
            self._relay(session, home, msg, seq)
            return
        name = obj + ("::" + method if method else "")
        handler = self._methods.get(name)
        if handler is None:
            session.send(rpcwire.error(rpcwire.UNKNOWN_METHOD, id_home, seq))
            return
        key = _key_of(msg["params"])
        told = self._take_told(name, key)
        if told:
            log("refused %s %s: error %d" % (name, key, told))
            session.send(rpcwire.error(told, id_home, seq))
            return
        try:
            result = handler(session, msg["params"], (id_home, seq))
        except RpcError as e:
            if e.code == rpcwire.WRONG_LOCK_CODE and name.startswith("kvs::") and key is not None:
                log("refused %s %s: error %d" % (name, _loggable(key), e.code))
            session.send(rpcwire.error(e.code, id_home, seq))
            return
        if result is not None:
            session.send(rpcwire.success(result, id_home, seq))

    def closed(self, session):
        with self._lock:
            if session.name and self._names.get(session.name, [None, None])[1] is session:
                self._names[session.name][1] = None
            relayed = list(session.relayed.values())
            session.relayed.clear()
        for caller, id_home, seq in relayed:
            caller.send(rpcwire.error(rpcwire.CONNECTION_CLOSED, id_home, seq))
        self.deliver(self.store.session_closed(session))

    # -- relaying --

    def _relay(self, session, home, msg, seq):
        id_home = msg["id"][0]
        with self._lock:
            target = self._names.get(home, [None, None])[1]
            if not session.name or self._names[session.name][1] is not session:
                error = rpcwire.NOT_AUTHENTICATED
            elif target is None or target.closed:
                error = rpcwire.DOES_NOT_EXIST
            else:
                error = 0
                target.remember_relay((session.name, seq), (session, id_home, seq))
                caller_name = session.name
        if error:
            session.send(rpcwire.error(error, id_home, seq))
            return
        target.send(rpcwire.request(msg["method"], msg["params"], caller_name, seq))

    def _route_reply(self, session, kind, msg, id_home, seq):
        with self._lock:
            route = session.relayed.get((id_home, seq))
            if route is not None and kind == "error":
                del session.relayed[(id_home, seq)]
        if route is None:
            return
        caller, caller_home, caller_seq = route
        if kind == "error":
            caller.send(rpcwire.error(msg["error"][0], caller_home, caller_seq, msg["error"][1:2]))
        else:
            caller.send(rpcwire.success(msg["result"], caller_home, caller_seq))

    # -- auth and utils --

    def _bind(self, session, params, ident):
        name, code = P.read(params, "text", "text")
        if not _valid_name(name):
            raise RpcError(rpcwire.WRONG_PARAMETER)
        if name == "server":
            # Held by the server itself: calls to it never reach an endpoint.
            raise RpcError(rpcwire.WRONG_LOCK_CODE)
        with self._lock:
            held = self._names.get(name)
            if held is not None and held[0] != code:
                log("refused %s: held under another lock code" % name)
                raise RpcError(rpcwire.WRONG_LOCK_CODE)
            if held is None and len(self._names) >= MAX_RESERVED:
                raise RpcError(rpcwire.NAME_IN_USE)
            if session.name and session.name != name and self._names[session.name][1] is session:
                self._names[session.name][1] = None
            self._names[name] = [code, session]
            session.name = name
        log("bound %s" % name)
        return []

    def _login(self, session, params, ident):
        email, password = P.read(params, "text", "text")
        account = self.accounts.login(email, password)
        if account is None:
            raise RpcError(rpcwire.WRONG_CREDENTIALS)
        session.account = account
        return [account["companyId"], "", supporter_form(account), self.accounts.company(account["companyId"])]

    def _logoff(self, session, params, ident):
        session.account = None
        self.deliver(self.store.logged_off(session))
        return []

    def _identify(self, session, params, ident):
        (text,) = P.read(params, "text")
        company = self.accounts.company(text)
        if company is None:
            raise RpcError(rpcwire.DOES_NOT_EXIST)
        return [company]

    def refuse(self, text):
        """`text` "<method> <key> <error> <count>": the next count calls of the method whose first
        parameter is the key are answered with the error and reach nothing; 0 ends an earlier one."""
        words = text.split(" ")
        if len(words) != 4 or words[0] not in self._methods or not _plain_key(words[1]):
            raise ValueError("usage: refuse METHOD KEY ERROR COUNT")
        method, key, error, count = words[0], words[1], int(words[2]), int(words[3])
        if not 100000 <= error <= 999999 or not 0 <= count <= MAX_TOLD_REFUSALS:
            raise ValueError("error code or count out of range")
        with self._lock:
            if count:
                self._told[(method, key)] = [error, count]
            else:
                self._told.pop((method, key), None)

    def _take_told(self, method, key):
        """The error to answer this call with as told; 0 when none."""
        if key is None:
            return 0
        with self._lock:
            told = self._told.get((method, key))
            if told is None:
                return 0
            told[1] -= 1
            if told[1] == 0:
                del self._told[(method, key)]
            return told[0]

    def set_clock(self, text):
        """The server's time runs on from `text` ("YYYY-MM-DDTHH:MM:SSZ", UTC) from now on."""
        wanted = datetime.datetime.strptime(text, "%Y-%m-%dT%H:%M:%SZ").replace(tzinfo=datetime.timezone.utc)
        self._clock_offset = wanted.timestamp() - time.time()

    def _time(self, session, params, ident):
        now = time.time() + self._clock_offset
        stamp = datetime.datetime.fromtimestamp(int(now), datetime.timezone.utc)
        return [stamp.strftime("%Y-%m-%dT%H:%M:%SZ"), int(now * 1000) % 1000]

    def _echo(self, session, params, ident):
        log("echo from %s" % (session.name or "an unbound endpoint"))
        return params

    def _echo_multiple(self, session, params, ident):
        text, count = P.read(params, "text", "count")
        for _ in range(min(count, 1000)):
            session.send(rpcwire.success([text], *ident))
        raise RpcError(rpcwire.END_OF_STREAM)

    # -- key-value store --

    def _combine(self, session, params, ident):
        key, fields = P.read(params, "text", "fields")
        self.deliver(self.store.combine(key, fields))
        return []

    def _combine_w_code(self, session, params, ident):
        key, code, fields, remove = P.read(params, "text", "text", "fields", "texts")
        self.deliver(self.store.combine_w_lock_code(key, code, fields, remove))
        return []

    def _after_logoff(self, session, params, ident):
        key, code, fields, remove = P.read(params, "text", "text", "fields", "texts")
        self.deliver(self.store.after_logoff(session, key, code, fields, remove))
        return []

    def _combine_expire(self, session, params, ident):
        key, fields, seconds = P.read(params, "text", "fields", "count")
        self.deliver(self.store.combine_and_expire(key, fields, seconds))
        return []

    def _expire(self, session, params, ident):
        keys, seconds = P.read(params, "texts", "count")
        self.deliver(self.store.expire(keys, seconds))
        return []

    def _remove(self, session, params, ident):
        (keys,) = P.read(params, "texts")
        self.deliver(self.store.remove(keys))
        return []

    def _get(self, session, params, ident):
        (key,) = P.read(params, "text")
        return [P.fields_form(self.store.get(key))]

    # The entry's first state is queued by the store as the reply, in order with its changes.
    def _subscribe(self, session, params, ident):
        (key,) = P.read(params, "text")
        self.store.subscribe(key, None, Subscriber(session, *ident))
        session.flush()

    def _subscribe_w_code(self, session, params, ident):
        key, code = P.read(params, "text", "text")
        self.store.subscribe(key, code, Subscriber(session, *ident))
        session.flush()

    def _unsubscribe(self, session, params, ident):
        (key,) = P.read(params, "text")
        self.store.unsubscribe(key, session)
        return []


class _Handler(socketserver.BaseRequestHandler):
    def handle(self):
        core = self.server.core
        session = Session(self.request, self.client_address)
        self.server.opened(session)
        try:
            for text in session.texts():
                core.handle(session, text.decode("utf-8", "replace"))
        finally:
            session.close()
            core.closed(session)
            self.server.ended(session)


class RpcServer(BoundedThreadingMixIn, socketserver.TCPServer):
    """Serves the core's calls; the core (and its store) may outlive the server, so a server
    stopped with stop() can be followed by a new one on the same port."""

    allow_reuse_address = True

    def __init__(self, address, core):
        self.core = core
        self._sessions = set()
        self._sessions_lock = threading.Condition()
        super().__init__(address, _Handler)

    def opened(self, session):
        with self._sessions_lock:
            self._sessions.add(session)

    def ended(self, session):
        with self._sessions_lock:
            self._sessions.discard(session)
            self._sessions_lock.notify_all()

    def stop(self, wait=STOP_WAIT):
        """Stops listening and ends every connection as a lost one: the core applies each
        caller's logoff registrations, the store stays. Returns once every connection's end is
        handled (at most `wait` seconds), so that what a caller reads next already shows it."""
        self.shutdown()
        self.server_close()
        with self._sessions_lock:
            sessions = list(self._sessions)
        for session in sessions:
            session.close()
        with self._sessions_lock:
            self._sessions_lock.wait_for(lambda: not self._sessions, wait)

    def sweep_forever(self, stop):
        while not stop.wait(0.5):
            self.core.deliver(self.core.store.sweep())
