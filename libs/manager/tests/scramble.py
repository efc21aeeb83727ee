#!/usr/bin/env python3
"""Independent reader and writer of the scrambled form of stored values, written from the format:
"~" + base64(text XOR key stream + seed as 4 little-endian bytes) + "\n"; key byte j is the j-th
draw of the Park-Miller generator (16807 x mod 2^31-1) seeded from the folded seed, mod 255.

  scramble.py decode   each input line a scrambled text; prints the plain bytes as hex, one a line
  scramble.py encode   each input line "SEED HEX"; prints the scrambled form of the bytes
"""
import base64
import binascii
import sys

MODULUS = 2147483647


def key_stream(seed, count):
    folded = (((seed >> 23) ^ seed) & 0x7FFFFF) ^ (seed >> 46)
    state = folded & MODULUS if folded else 1
    state = 16807 * state % MODULUS  # the first draw is the second value after the start
    for _ in range(count):
        state = 16807 * state % MODULUS
        yield state % 255


def decode(text):
    if not text.startswith(b"~"):
        return text
    alphabet = b"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
    payload = bytes(c for c in text[1:] if c in alphabet)
    payload += b"=" * (-len(payload) % 4)
    raw = base64.b64decode(payload)
    if len(raw) < 4:
        return b""
    seed = int.from_bytes(raw[-4:], "little")
    return bytes(b ^ k for b, k in zip(raw[:-4], key_stream(seed, len(raw) - 4)))


def encode(seed, plain):
    scrambled = bytes(b ^ k for b, k in zip(plain, key_stream(seed, len(plain))))
    return b"~" + base64.b64encode(scrambled + seed.to_bytes(4, "little")) + b"\n"


if __name__ == "__main__":
    out = sys.stdout.buffer
    for line in sys.stdin.buffer.read().splitlines():
        if sys.argv[1] == "decode":
            out.write(binascii.hexlify(decode(line)) + b"\n")
        else:
            seed, _, hex_text = line.partition(b" ")
            out.write(encode(int(seed), binascii.unhexlify(hex_text)))
