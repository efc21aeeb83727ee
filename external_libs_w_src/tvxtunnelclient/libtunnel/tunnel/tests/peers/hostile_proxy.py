#!/usr/bin/env python3
"""An HTTP proxy that misbehaves on purpose, for the tunnel client's tests.

Usage: hostile_proxy.py MODE EVENTS_FILE [--hostile N] [--upstream PORT]

Listens on 127.0.0.1 (a free port, printed as "PORT <n>" once it listens), one thread per
connection. The first N connections (all without --hostile) read one request head (a POST or a
CONNECT) and then, by MODE:
  silent         answer nothing
  half-status    send half a status line, then nothing
  garbage        send bytes that are no HTTP answer, then nothing
  endless-header send a status line and then header lines without end, as fast as they go
  close-mid      send a status line, headers announcing 100 bytes, 4 of them, then close
  trickle        send a status line and a header, one byte a second, without end
Every later connection is passed byte for byte to 127.0.0.1:PORT (a sane proxy).
Appends "request <k>" to EVENTS_FILE once the k-th misbehaving connection has its request head,
and "gone <k>" once its client has closed it.
"""
import argparse
import socket
import sys
import threading

LOCK = threading.Lock()
ARGS = None
COUNT = [0]


def event(text):
    with LOCK, open(ARGS.events, "a") as out:
        out.write(text + "\n")


def pipe(source, sink):
    try:
        while True:
            data = source.recv(65536)
            if not data:
                break
            sink.sendall(data)
        sink.shutdown(socket.SHUT_WR)
    except OSError:
        pass


def relay(client):
    upstream = socket.create_connection(("127.0.0.1", ARGS.upstream))
    back = threading.Thread(target=pipe, args=(upstream, client), daemon=True)
    back.start()
    pipe(client, upstream)
    back.join()
    upstream.close()
    client.close()


def gone(client, seconds):
    """True once the client has closed, waiting at most `seconds` for it."""
    client.settimeout(seconds)
    try:
        return client.recv(65536) == b""
    except socket.timeout:
        return False
    except OSError:
        return True


def misbehave(client, number):
    head = b""
    while b"\r\n\r\n" not in head:
        piece = client.recv(65536)
        if not piece:
            return
        head += piece
    event("request %d" % number)
    status = b"HTTP/1.1 200 OK\r\n"
    try:
        if ARGS.mode == "half-status":
            client.sendall(b"HTTP/1.1 2")
        elif ARGS.mode == "garbage":
            client.sendall(bytes(range(256)) * 4)
        elif ARGS.mode == "close-mid":
            client.sendall(status + b"Content-Length: 100\r\n\r\nOK 1")
            client.close()
            return
        elif ARGS.mode == "endless-header":
            client.sendall(status)
            line = b"X-Filler: " + b"f" * 1000 + b"\r\n"
            client.settimeout(5)
            try:
                while True:
                    client.sendall(line)
            except socket.timeout:
                pass
        elif ARGS.mode == "trickle":
            for byte in status + b"X-Slow: " + b"s" * 100000:
                client.sendall(bytes([byte]))
                if gone(client, 1):
                    break
        while not gone(client, 1):
            pass
    except OSError:
        pass
    event("gone %d" % number)
    client.close()


def serve(client):
    with LOCK:
        COUNT[0] += 1
        number = COUNT[0]
    if ARGS.hostile is None or number <= ARGS.hostile:
        misbehave(client, number)
    else:
        relay(client)


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("mode", choices=["silent", "half-status", "garbage", "endless-header", "close-mid", "trickle"])
    parser.add_argument("events")
    parser.add_argument("--hostile", type=int)
    parser.add_argument("--upstream", type=int, default=0)
    ARGS = parser.parse_args()
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(64)
    print("PORT %d" % listener.getsockname()[1], flush=True)
    while True:
        client, _ = listener.accept()
        threading.Thread(target=serve, args=(client,), daemon=True).start()


if __name__ == "__main__":
    sys.exit(main())
