"""scripts/devserver.sh: start writes the settings, status reports, stop leaves no process."""

import json
import os
import subprocess
import tempfile
import time
import unittest

from devserver.gateway import descendants
from tests.instance import TOP, SshSocks

SCRIPT = os.path.join(os.path.dirname(os.path.dirname(TOP)), "scripts", "devserver.sh")


def processes_mentioning(text):
    found = []
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                if text.encode() in f.read():
                    found.append(int(pid))
        except OSError:
            pass
    return found


def ended(pid):
    """Gone, or a zombie: init may reap a re-parented process only seconds after it ended."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "Z"
    except OSError:
        return True


class _Settings:
    def __init__(self, info):
        self.info = info

    def __getitem__(self, name):
        return self.info["DEVSERVER_" + name]


class ScriptTest(unittest.TestCase):
    def run_script(self, env, command):
        return subprocess.run(["bash", SCRIPT, command], env=env, capture_output=True, timeout=90)

    def test_start_status_stop(self):
        with tempfile.TemporaryDirectory(prefix="devserver-script-") as folder:
            env = dict(os.environ, DEVSERVER_DIR=folder, DEVSERVER_HOST="127.0.0.1")
            for name in ("RPC", "WEB", "HTTP", "HTTPS", "RELAY", "SSH"):
                env["DEVSERVER_%s_PORT" % name] = "0"
            try:
                started = self.run_script(env, "start")
                self.assertEqual(started.returncode, 0, started.stderr)
                with open(os.path.join(folder, "devserver.env")) as f:
                    settings = dict(line.rstrip("\n").split("=", 1) for line in f)
                self.assertEqual(oct(os.stat(os.path.join(folder, "devserver.env")).st_mode & 0o777), "0o600")
                for pid in (settings["DEVSERVER_PID"], settings["DEVSERVER_SSHD_PID"]):
                    os.kill(int(pid), 0)
                self.assertTrue(os.path.exists(settings["DEVSERVER_CA"]))
                self.assertEqual(self.run_script(env, "status").returncode, 0)
                self.assertEqual(self.run_script(env, "start").returncode, 0)
                # An open gateway session: its sshd processes must end with the stand-in too.
                with open(os.path.join(folder, "devserver.json")) as f:
                    info = json.load(f)
                session = SshSocks(_Settings(info))
                self.addCleanup(session.stop)
                sessions = descendants(int(settings["DEVSERVER_SSHD_PID"]))
                self.assertNotEqual(sessions, [])
            finally:
                stopped = self.run_script(env, "stop")
            self.assertEqual(stopped.returncode, 0, stopped.stderr)
            deadline = time.monotonic() + 5
            while processes_mentioning(folder) and time.monotonic() < deadline:
                time.sleep(0.1)
            self.assertEqual(processes_mentioning(folder), [])
            for pid in [settings["DEVSERVER_PID"], settings["DEVSERVER_SSHD_PID"]] + sessions:
                self.assertTrue(ended(int(pid)), pid)
            self.assertEqual(self.run_script(env, "status").returncode, 3)
            # The same run folder serves again, with fresh keys.
            try:
                again = self.run_script(env, "start")
                self.assertEqual(again.returncode, 0, again.stdout + again.stderr)
            finally:
                self.assertEqual(self.run_script(env, "stop").returncode, 0)


if __name__ == "__main__":
    unittest.main()
