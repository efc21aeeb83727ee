#!/usr/bin/env python3
"""Destination for the half-close test: reads until the sender ends its direction, then answers
with the number of bytes and their SHA-256, and ends its own direction."""
import hashlib
import sys

data = sys.stdin.buffer.read()
sys.stdout.buffer.write(b"got %d %s\n" % (len(data), hashlib.sha256(data).hexdigest().encode()))
sys.stdout.buffer.flush()
