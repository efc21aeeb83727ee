"""CPU seconds a process uses while COUNT idle connections through it are open.

usage: idle_cpu.py PID PORT COUNT SECONDS
Opens COUNT TCP connections to 127.0.0.1:PORT, waits 2 s for them to settle, then reads the
process's user and system time from /proc before and after SECONDS and prints the share of one
core it used.
"""
import os
import socket
import sys
import time

pid, port, count, seconds = (int(a) for a in sys.argv[1:5])
ticks = os.sysconf("SC_CLK_TCK")


def cpu_seconds():
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / ticks


connections = [socket.create_connection(("127.0.0.1", port), timeout=10) for _ in range(count)]
time.sleep(2)
before = cpu_seconds()
time.sleep(seconds)
used = cpu_seconds() - before
for c in connections:
    c.close()
print("%d idle connections: %.3f CPU s in %d s = %.2f %% of one core" % (count, used, seconds, 100 * used / seconds))
