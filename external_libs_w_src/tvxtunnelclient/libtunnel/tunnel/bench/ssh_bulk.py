"""Bytes per second of one bulk transfer in one ssh session: ssh runs `head -c MEGABYTES M
/dev/zero` on the gateway; the clock runs from the first byte received to the end, so the login
is not counted. Prints the rate in MB/s (MiB).

usage: ssh_bulk.py MEGABYTES SSH-ARGUMENT...
"""
import subprocess
import sys
import time

megabytes = int(sys.argv[1])
ssh = subprocess.Popen(["ssh", *sys.argv[2:], "head -c %dM /dev/zero" % megabytes], stdout=subprocess.PIPE,
                       stdin=subprocess.DEVNULL)
first = ssh.stdout.read(1)
start = time.monotonic()
received = len(first)
while True:
    chunk = ssh.stdout.read(1 << 20)
    if not chunk:
        break
    received += len(chunk)
seconds = time.monotonic() - start
ssh.wait(timeout=30)
if received != megabytes << 20:
    sys.exit("received %d bytes" % received)
print("%d MB in %.2f s = %.1f MB/s" % (megabytes, seconds, megabytes / seconds))
