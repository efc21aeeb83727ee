"""The key-value store: entries of string fields under string keys, with lock codes, expiry,
fields dropped when their writer's login ends, and subscribers told of every change.

Store calls return the notices to send as (subscriber, fields or error code) pairs. Each call
also hands them to `post` while it still holds the store's lock, so a subscriber's notices are
queued in the order of the changes even when two writers' threads send them; `post` must only
queue. The caller sends after the lock is released, so a slow peer never holds up the store.
"""

import contextlib
import threading
import time

from . import rpcwire
from .rpcwire import RpcError


class Subscriber:
    """One open subscription: the session and the call id its changes are answered to."""

    def __init__(self, session, id_home, seq):
        self.session = session
        self.id_home = id_home
        self.seq = seq


class Entry:
    def __init__(self, lock_code):
        self.fields = {}
        self.lock_code = lock_code
        self.expires_at = None
        self.subscribers = []


class Store:
    def __init__(self, max_entries=10000, max_fields=1000, clock=time.monotonic, post=None):
        self._lock = threading.Lock()
        self._post = post or (lambda notices: None)
        self._entries = {}
        # (owner, key) -> (fields to merge, keys to remove) when the owner's login ends.
        self._after_logoff = {}
        self._max_entries = max_entries
        self._max_fields = max_fields
        self._clock = clock

    @contextlib.contextmanager
    def _changing(self):
        """The store's lock and the list of notices of this call, posted before the lock goes."""
        notices = []
        with self._lock:
            try:
                yield notices
            finally:
                self._post(notices)

    # -- helpers, called with the lock held --

    def _live(self, key, notices):
        entry = self._entries.get(key)
        if entry is not None and entry.expires_at is not None and entry.expires_at <= self._clock():
            if notices is not None:
                self._drop(key, notices)
            return None
        return entry

    def _drop(self, key, notices):
        entry = self._entries.pop(key)
        for sub in entry.subscribers:
            notices.append((sub, rpcwire.KEY_REMOVED))
        for owner_key in [k for k in self._after_logoff if k[1] == key]:
            del self._after_logoff[owner_key]

    def _create(self, key, lock_code):
        if len(self._entries) >= self._max_entries:
            raise RpcError(rpcwire.WRONG_PARAMETER)
        entry = Entry(lock_code)
        self._entries[key] = entry
        return entry

    def _check_code(self, entry, lock_code):
        if entry is not None and entry.lock_code and entry.lock_code != lock_code:
            raise RpcError(rpcwire.WRONG_LOCK_CODE)

    def _change(self, entry, fields, remove_keys, notices):
        before = dict(entry.fields)
        entry.fields.update(fields)
        for name in remove_keys:
            entry.fields.pop(name, None)
        if len(entry.fields) > self._max_fields:
            entry.fields = before
            raise RpcError(rpcwire.WRONG_PARAMETER)
        if entry.fields != before:
            for sub in entry.subscribers:
                notices.append((sub, dict(entry.fields)))

    def _write(self, key, lock_code, fields, remove_keys, notices):
        entry = self._live(key, notices)
        self._check_code(entry, lock_code)
        if entry is None:
            entry = self._create(key, lock_code)
        self._change(entry, fields, remove_keys, notices)
        return entry

    # -- calls --

    def combine(self, key, fields):
        with self._changing() as notices:
            self._write(key, "", fields, (), notices)
        return notices

    def combine_w_lock_code(self, key, lock_code, fields, remove_keys):
        with self._changing() as notices:
            self._write(key, lock_code, fields, remove_keys, notices)
        return notices

    def combine_and_expire(self, key, fields, seconds):
        with self._changing() as notices:
            entry = self._write(key, "", fields, (), notices)
            entry.expires_at = self._clock() + seconds
        return notices

    def after_logoff(self, owner, key, lock_code, fields, remove_keys):
        """Registers what happens to the entry when the owner's login ends; replaces an earlier one."""
        with self._changing() as notices:
            self._check_code(self._live(key, notices), lock_code)
            if not fields and not remove_keys:
                self._after_logoff.pop((owner, key), None)
            else:
                self._after_logoff[(owner, key)] = (dict(fields), list(remove_keys))
        return notices

    def logged_off(self, owner):
        """Applies and forgets every registration of the owner."""
        with self._changing() as notices:
            for owner_key in [k for k in self._after_logoff if k[0] is owner]:
                fields, remove_keys = self._after_logoff.pop(owner_key)
                entry = self._live(owner_key[1], notices)
                if entry is not None:
                    self._change(entry, fields, remove_keys, notices)
        return notices

    def expire(self, keys, seconds):
        with self._changing() as notices:
            for key in keys:
                entry = self._live(key, notices)
                if entry is not None:
                    entry.expires_at = self._clock() + seconds
        return notices

    def remove(self, keys):
        with self._changing() as notices:
            for key in keys:
                if self._live(key, notices) is not None:
                    self._drop(key, notices)
        return notices

    def get(self, key):
        with self._lock:
            entry = self._live(key, None)
            if entry is None:
                raise RpcError(rpcwire.DOES_NOT_EXIST)
            return dict(entry.fields)

    def subscribe(self, key, lock_code, subscriber):
        """Adds the subscriber; returns the entry's fields, the first notice it gets, which is
        posted as well: a change of another thread can never reach the subscriber before it."""
        with self._changing() as notices:
            entry = self._live(key, None)
            if entry is None:
                raise RpcError(rpcwire.DOES_NOT_EXIST)
            if lock_code is not None:
                self._check_code(entry, lock_code)
            entry.subscribers.append(subscriber)
            fields = dict(entry.fields)
            notices.append((subscriber, fields))
            return dict(fields)

    def unsubscribe(self, key, session):
        with self._lock:
            entry = self._entries.get(key)
            if entry is not None:
                entry.subscribers = [s for s in entry.subscribers if s.session is not session]

    def session_closed(self, session):
        """Ends the session's subscriptions and applies its end-of-login registrations."""
        with self._lock:
            for entry in self._entries.values():
                entry.subscribers = [s for s in entry.subscribers if s.session is not session]
        return self.logged_off(session)

    def sweep(self):
        """Drops every expired entry; its subscribers learn that it was removed."""
        with self._changing() as notices:
            now = self._clock()
            for key in [k for k, e in self._entries.items() if e.expires_at is not None and e.expires_at <= now]:
                self._drop(key, notices)
        return notices
