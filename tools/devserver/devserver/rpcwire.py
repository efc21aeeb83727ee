"""JSON-RPC wire texts: requests, success replies and error replies, one compact JSON object each."""

import json

TIME_OUT = 100001
UNKNOWN_METHOD = 100121
CONNECTION_CLOSED = 100200
END_OF_STREAM = 100208
NOT_CONNECTED = 100209
WRONG_CREDENTIALS = 100235
NAME_IN_USE = 100243
NOT_AUTHENTICATED = 100263
KEY_REMOVED = 100417
WRONG_LOCK_CODE = 100418
WRONG_PARAMETER = 100518
DOES_NOT_EXIST = 100522

ERROR_NAMES = {
    TIME_OUT: "sl_TimeOut",
    UNKNOWN_METHOD: "sl_UnknownMethod",
    CONNECTION_CLOSED: "sl_ConnectionClosed",
    END_OF_STREAM: "sl_EndOfStream",
    NOT_CONNECTED: "sl_NotConnectedToServer",
    WRONG_CREDENTIALS: "sl_WrongCredentials",
    NAME_IN_USE: "sl_RpcServerNameAlreadyInUse",
    NOT_AUTHENTICATED: "sl_SessionNotAuthenticated",
    KEY_REMOVED: "dl_KeyRemoved",
    WRONG_LOCK_CODE: "dl_WrongLockCode",
    WRONG_PARAMETER: "hx_WrongParameter",
    DOES_NOT_EXIST: "hx_DoesNotExists",
}


class RpcError(Exception):
    def __init__(self, code):
        super().__init__(ERROR_NAMES.get(code, str(code)))
        self.code = code


class BadMessage(Exception):
    pass


def compact(value):
    return json.dumps(value, separators=(",", ":"), ensure_ascii=False)


def split_address(text):
    """Splits "home/object::method" into its three trimmed parts; no slash means no home."""
    home = ""
    rest = text
    if "/" in text:
        home, rest = text.split("/", 1)
    if "::" in rest:
        obj, method = rest.split("::", 1)
    else:
        obj, method = rest, ""
    strip = "/ \n\r\a\t"
    return home.strip(strip), obj.strip(strip), method.strip(strip)


def parse(text):
    """Reads one received text; returns (kind, message) with kind "error", "request" or "result"."""
    try:
        msg = json.loads(text)
    except (ValueError, RecursionError) as e:
        raise BadMessage("not JSON") from e
    if not isinstance(msg, dict):
        raise BadMessage("not an object")
    ident = msg.get("id")
    if (not isinstance(ident, list) or len(ident) != 2 or not isinstance(ident[0], str)
            or not isinstance(ident[1], int) or isinstance(ident[1], bool)
            or not 0 <= ident[1] <= 0xFFFFFFFF):
        raise BadMessage("bad id")
    if "error" in msg:
        err = msg["error"]
        if not isinstance(err, list) or not err or not isinstance(err[0], int):
            raise BadMessage("bad error")
        return "error", msg
    if "method" in msg:
        if not isinstance(msg["method"], str) or not isinstance(msg.get("params"), list):
            raise BadMessage("bad request")
        return "request", msg
    if "result" in msg:
        if not isinstance(msg["result"], list):
            raise BadMessage("bad result")
        return "result", msg
    raise BadMessage("unknown kind")


def request(address, params, id_home, seq):
    return compact({"method": address, "params": params, "id": [id_home, seq]})


def success(result, id_home, seq):
    return compact({"result": result, "id": [id_home, seq]})


def error(code, id_home, seq, names=()):
    """An error reply; names may hold the name a peer gave the code, used when it is a string."""
    name = names[0] if names and isinstance(names[0], str) else ERROR_NAMES.get(code, "hx_UnknownError")
    return compact({"error": [code, name], "id": [id_home, seq]})
