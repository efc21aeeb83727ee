"""Round trips through one ssh session: ssh runs `cat` on the gateway; one byte goes out and is
waited for, ROUNDS times. Prints the median and the 90th percentile in milliseconds.

usage: ssh_rounds.py ROUNDS SSH-ARGUMENT...
"""
import statistics
import subprocess
import sys
import time

rounds = int(sys.argv[1])
ssh = subprocess.Popen(["ssh", *sys.argv[2:], "cat"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, bufsize=0)
times = []
try:
    # The first answer also waits for the login: it is not counted.
    for i in range(rounds + 1):
        start = time.monotonic()
        ssh.stdin.write(b"x")
        if ssh.stdout.read(1) != b"x":
            sys.exit("ssh ended early")
        if i:
            times.append((time.monotonic() - start) * 1000)
finally:
    ssh.stdin.close()
    ssh.wait(timeout=30)
times.sort()
print("round trip ms: median %.2f, p90 %.2f, over %d" % (statistics.median(times), times[len(times) * 9 // 10], rounds))
