"""Checks positional JSON-RPC parameters against the forms the calls send."""

from . import rpcwire
from .rpcwire import RpcError

MAX_TEXT = 4096


def _text(value):
    if not isinstance(value, str) or len(value) > MAX_TEXT:
        raise RpcError(rpcwire.WRONG_PARAMETER)
    return value


def _count(value):
    if not isinstance(value, int) or isinstance(value, bool) or not 0 <= value <= 0xFFFFFFFF:
        raise RpcError(rpcwire.WRONG_PARAMETER)
    return value


def _texts(value):
    if not isinstance(value, list):
        raise RpcError(rpcwire.WRONG_PARAMETER)
    return [_text(v) for v in value]


def _fields(value):
    """A string map travels as an array of [name, value] pairs."""
    if not isinstance(value, list):
        raise RpcError(rpcwire.WRONG_PARAMETER)
    fields = {}
    for pair in value:
        if not isinstance(pair, list) or len(pair) != 2:
            raise RpcError(rpcwire.WRONG_PARAMETER)
        fields[_text(pair[0])] = _text(pair[1])
    return fields


READERS = {"text": _text, "count": _count, "texts": _texts, "fields": _fields}


def read(params, *kinds):
    """Returns the leading parameters read as the given kinds; later ones are ignored."""
    if len(params) < len(kinds):
        raise RpcError(rpcwire.WRONG_PARAMETER)
    return [READERS[kind](value) for kind, value in zip(kinds, params)]


def fields_form(fields):
    return [[name, fields[name]] for name in sorted(fields)]
