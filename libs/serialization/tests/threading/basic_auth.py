"""squid's Basic authentication helper for the tests: a login passes when its user and password,
byte for byte, are one of the pairs in the credentials file. Unlike an htpasswd file, the pairs
may hold any byte ("@", ":", "/", "%", blanks, UTF-8).

Usage: basic_auth.py CREDENTIALS RECORD
CREDENTIALS holds one pair a line: the user and the password, each as hexadecimal text, one blank
between. squid writes one request a line, "user password", each URL-escaped; each is answered
"OK" or "ERR" and appended to RECORD as that answer, the user and the password in hexadecimal.
"""

import sys
from urllib.parse import unquote_to_bytes


def read_pairs(path):
    pairs = set()
    with open(path, encoding="ascii") as lines:
        for line in lines:
            fields = line.rstrip("\n").split(" ")
            if len(fields) == 2:
                pairs.add((bytes.fromhex(fields[0]), bytes.fromhex(fields[1])))
    return pairs


def main():
    pairs = read_pairs(sys.argv[1])
    with open(sys.argv[2], "a", encoding="ascii") as record:
        for request in sys.stdin.buffer:
            fields = request.rstrip(b"\r\n").split(b" ")
            user = unquote_to_bytes(fields[0])
            password = unquote_to_bytes(fields[1]) if len(fields) > 1 else b""
            answer = "OK" if (user, password) in pairs else "ERR"
            record.write(f"{answer} {user.hex()} {password.hex()}\n")
            record.flush()
            sys.stdout.write(answer + "\n")
            sys.stdout.flush()


if __name__ == "__main__":
    main()
