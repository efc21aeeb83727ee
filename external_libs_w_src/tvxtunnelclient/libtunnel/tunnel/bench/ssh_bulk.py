"""Bytes per second of one bulk transfer in one ssh session. "down": ssh runs `head -c MEGABYTES M
/dev/zero` on the gateway and writes what arrives to /dev/null, so no reader of ours sets the
pace. "up": ssh carries MEGABYTES MiB of zeros from us to `cat > /dev/null` on the gateway, the
direction a customer's screen and files take. The login is timed apart (the fastest of three
sessions that run `true`) and taken off the transfer's time. Prints the rate in MB/s (MiB).

usage: ssh_bulk.py down|up MEGABYTES SSH-ARGUMENT...
"""
import subprocess
import sys
import time

CHUNK = bytes(1 << 20)


def timed(command, upload_megabytes=0):
    start = time.monotonic()
    ssh = subprocess.Popen(["ssh", *sys.argv[3:], command], stdout=subprocess.DEVNULL,
                           stdin=subprocess.PIPE if upload_megabytes else subprocess.DEVNULL)
    if upload_megabytes:
        for _ in range(upload_megabytes):
            ssh.stdin.write(CHUNK)
        ssh.stdin.close()
    if ssh.wait(timeout=600) != 0:
        sys.exit("ssh failed")
    return time.monotonic() - start


direction, megabytes = sys.argv[1], int(sys.argv[2])
login = min(timed("true") for _ in range(3))
if direction == "up":
    total = timed("cat > /dev/null", megabytes)
else:
    total = timed("head -c %dM /dev/zero" % megabytes)
seconds = max(total - login, 1e-6)
print("%d MB in %.2f s (login %.2f s apart) = %.2f MB/s" % (megabytes, seconds, login, megabytes / seconds))
