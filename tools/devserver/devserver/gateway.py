"""The gateway: a real sshd from the config template beside this package, with a host key and a
test account key pair made at start in the run folder. Key login only; the account is the user
who runs the stand-in.
"""

import os
import pwd
import signal
import socket
import subprocess
import time

from .files import write_private

TEMPLATE = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "sshd_config.in")


def _keygen(path):
    # Fresh keys at every start; ssh-keygen would not replace the last run's.
    for old in (path, path + ".pub"):
        if os.path.exists(old):
            os.remove(old)
    subprocess.run(["ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", "devserver", "-f", path],
                   check=True, stdout=subprocess.DEVNULL, timeout=30)


def start(folder, host, port):
    """Makes fresh keys and the config, then starts sshd; returns its Popen. The client key is
    folder/client_key."""
    user = pwd.getpwuid(os.getuid()).pw_name
    _keygen(os.path.join(folder, "host_key"))
    _keygen(os.path.join(folder, "client_key"))
    with open(os.path.join(folder, "client_key.pub")) as f:
        public = f.read()
    write_private(os.path.join(folder, "authorized_keys"), public)
    with open(TEMPLATE) as f:
        config = f.read()
    if '"' in folder:
        raise RuntimeError("the run folder's name holds a double quote, which sshd_config cannot hold")
    values = {"HOST": host, "PORT": str(port), "FOLDER": folder, "FOLDER_TOKENS": folder.replace("%", "%%"),
              "USER": user,
              "ROOT_LOGIN": "prohibit-password" if os.getuid() == 0 else "no"}
    for name, value in values.items():
        config = config.replace("@" + name + "@", value)
    with open(os.path.join(folder, "sshd_config"), "w") as f:
        f.write(config)
    if os.getuid() == 0:
        os.makedirs("/run/sshd", mode=0o755, exist_ok=True)
    return restart(folder, host, port)


def restart(folder, host, port):
    """Starts sshd again from the config and keys that start made, on the same port, so clients
    that know the host key reconnect; returns its Popen."""
    with open(os.path.join(folder, "sshd.log"), "ab") as log:
        proc = subprocess.Popen(["/usr/sbin/sshd", "-D", "-e", "-f", os.path.join(folder, "sshd_config")],
                                stdin=subprocess.DEVNULL, stdout=log, stderr=log)
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline:
        if proc.poll() is not None:
            raise RuntimeError("sshd ended at start; see sshd.log")
        try:
            socket.create_connection((host, port), timeout=1).close()
            return proc
        except OSError:
            time.sleep(0.05)
    proc.kill()
    raise RuntimeError("sshd did not listen in time")


def user_name():
    return pwd.getpwuid(os.getuid()).pw_name


def descendants(pid):
    """The pids of every process below pid, read from /proc."""
    parents = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open("/proc/%s/stat" % entry) as f:
                    fields = f.read().rsplit(")", 1)[1].split()
                parents.setdefault(int(fields[1]), []).append(int(entry))
            except (OSError, IndexError, ValueError):
                pass
    found, todo = [], [pid]
    while todo:
        children = parents.get(todo.pop(), [])
        found += children
        todo += children
    return found


def stop(proc):
    """Ends sshd and the session processes it forked: they outlive the listener otherwise."""
    sessions = descendants(proc.pid)
    proc.terminate()
    for pid in sessions:
        try:
            os.kill(pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
    try:
        proc.wait(timeout=5)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait(timeout=5)
    deadline = time.monotonic() + 5
    for pid in sessions:
        while time.monotonic() < deadline:
            try:
                os.kill(pid, 0)
            except ProcessLookupError:
                break
            time.sleep(0.05)
        else:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
