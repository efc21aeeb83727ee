"""Cuts JSON texts out of a byte stream by following their brackets, strings and escapes.

Texts travel back to back; line feeds and anything outside an object or array between texts are
dropped. A text longer than the limit is an error of the channel (`overflowed`), so one peer
cannot make the server buffer without end.
"""


class TextSplitter:
    def __init__(self, max_text):
        self._max = max_text
        self._buf = bytearray()
        self._pos = 0
        self._depth = 0
        self._in_string = False
        self._escaped = False
        self._start = 0
        self.overflowed = False

    def pending(self):
        """True while a text has begun and not yet ended."""
        return self._depth > 0

    def feed(self, data):
        """Adds received bytes; returns the complete texts found, oldest first. Once a text
        passes the limit, nothing more is taken."""
        if self.overflowed:
            return []
        self._buf += data
        texts = []
        buf = self._buf
        while self._pos < len(buf):
            c = buf[self._pos]
            if self._in_string:
                if self._escaped:
                    self._escaped = False
                elif c == 0x5C:
                    self._escaped = True
                elif c == 0x22:
                    self._in_string = False
            elif c in (0x7B, 0x5B):
                if self._depth == 0:
                    self._start = self._pos
                self._depth += 1
            elif c in (0x7D, 0x5D) and self._depth > 0:
                self._depth -= 1
                if self._depth == 0:
                    texts.append(bytes(buf[self._start:self._pos + 1]))
                    del buf[:self._pos + 1]
                    self._pos = 0
                    continue
            elif c == 0x22:
                self._in_string = True
            self._pos += 1
        if self._depth == 0:
            del buf[:]
            self._pos = 0
        else:
            del buf[:self._start]
            self._pos -= self._start
            self._start = 0
            if self._pos > self._max:
                self.overflowed = True
                del buf[:]
        return texts
