"""Bytes per second of one bulk transfer in one ssh session: ssh runs `head -c MEGABYTES M
/dev/zero` on the gateway and writes what arrives to /dev/null, so no reader of ours sets the
pace. The login is timed apart (the fastest of three sessions that run `true`) and taken off the
transfer's time. Prints the rate in MB/s (MiB).

usage: ssh_bulk.py MEGABYTES SSH-ARGUMENT...
"""
import subprocess
import sys
import time


def timed(command):
    start = time.monotonic()
    subprocess.run(["ssh", *sys.argv[2:], command], stdout=subprocess.DEVNULL, stdin=subprocess.DEVNULL,
                   check=True, timeout=600)
    return time.monotonic() - start


megabytes = int(sys.argv[1])
login = min(timed("true") for _ in range(3))
total = timed("head -c %dM /dev/zero" % megabytes)
seconds = max(total - login, 1e-6)
print("%d MB in %.2f s (login %.2f s apart) = %.1f MB/s" % (megabytes, seconds, login, megabytes / seconds))
