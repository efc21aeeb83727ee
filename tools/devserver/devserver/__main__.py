"""Starts every service of the stand-in, writes where they listen into the run folder and runs
until SIGTERM or SIGINT; then stops what it started.

Settings come from the environment (DEVSERVER_DIR, DEVSERVER_HOST, DEVSERVER_*_PORT,
DEVSERVER_ACCOUNTS, DEVSERVER_ALIVE); a port of 0 takes a free one.
"""

import json
import os
import secrets
import shutil
import signal
import socket
import sys
import threading

from . import gateway, tls, update
from .accounts import Accounts
from .control import Controls
from .files import write_private
from .relay import RELAY_TOKEN, RelayServer
from .rpcserver import RpcCore, RpcServer
from .tunnel import Tunnels
from .web import WebServer


def _port(name, default):
    return int(os.environ.get("DEVSERVER_" + name + "_PORT", default))


def _free_port(host):
    with socket.socket() as s:
        s.bind((host, 0))
        return s.getsockname()[1]


class Config:
    def __init__(self, folder, tunnels, alive):
        self.update_dir = os.path.join(folder, "update")
        self.tunnels = tunnels
        self._alive = alive

    def alive_answer(self):
        return self._alive


def _accounts_file(folder):
    path = os.path.join(folder, "accounts.json")
    given = os.environ.get("DEVSERVER_ACCOUNTS")
    if given:
        shutil.copyfile(given, path)
        os.chmod(path, 0o600)
        return path
    account = {"email": "supporter@devserver.test", "password": secrets.token_urlsafe(12),
               "name": "Test Supporter", "phone": "", "roles": ["supporter", "supporterAdmin"],
               "companyId": "company-1", "companyEmail": "company@devserver.test",
               "companyName": "Test Company"}
    write_private(path, json.dumps({"accounts": [account]}, indent=1))
    return path


def main():
    folder = os.path.abspath(os.environ["DEVSERVER_DIR"])
    os.makedirs(folder, mode=0o700, exist_ok=True)
    root = os.getuid() == 0
    host = os.environ.get("DEVSERVER_HOST", "127.0.0.2" if root else "127.0.0.1")
    local = "127.0.0.1"
    ssh_port = _port("SSH", 0) or _free_port(host)
    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *a: stop.set())
    signal.signal(signal.SIGINT, lambda *a: stop.set())

    sshd = gateway.start(folder, host, ssh_port)
    servers = []
    controls = None
    tunnels = Tunnels({"127.0.0.1:443": (host, ssh_port), "%s:%d" % (host, ssh_port): (host, ssh_port)})
    try:
        alive = json.loads(os.environ.get("DEVSERVER_ALIVE", '["ok",[]]'))
        config = Config(folder, tunnels, alive)
        context = tls.make_ca_and_cert(folder, [host, local])
        core = RpcCore(Accounts(_accounts_file(folder)), local)
        rpc = RpcServer((local, _port("RPC", 8123)), core)
        web = WebServer((local, _port("WEB", 8080)), config)
        http = WebServer((host, _port("HTTP", 80 if root else 0)), config)
        https = WebServer((host, _port("HTTPS", 443 if root else 0)), config, context)
        relay = RelayServer((host, _port("RELAY", 16501 if root else 0)))
        servers = [rpc, web, http, https, relay]
        update.seed(config.update_dir, "http://%s:%d/update/" % (local, web.server_address[1]))
        for server in servers:
            threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.2}, daemon=True).start()
        threading.Thread(target=rpc.sweep_forever, args=(stop,), daemon=True).start()

        # The gateway and the JSON-RPC server can each go and come back while the rest runs.
        current = {"sshd": sshd, "rpc": rpc}

        def gateway_stop():
            if current["sshd"]:
                gateway.stop(current["sshd"])
                current["sshd"] = None

        def gateway_start():
            if not current["sshd"]:
                current["sshd"] = gateway.restart(folder, host, ssh_port)

        def rpc_stop():
            if current["rpc"]:
                current["rpc"].stop()
                servers.remove(current["rpc"])
                current["rpc"] = None

        def rpc_start():
            if not current["rpc"]:
                current["rpc"] = RpcServer(rpc.server_address, core)
                servers.append(current["rpc"])
                threading.Thread(target=current["rpc"].serve_forever, kwargs={"poll_interval": 0.2},
                                 daemon=True).start()

        controls = Controls(folder, {"gateway stop": gateway_stop, "gateway start": gateway_start,
                                     "rpc stop": rpc_stop, "rpc start": rpc_start},
                            {"clock": core.set_clock, "refuse": core.refuse})

        info = {
            "DEVSERVER_HOST": host, "DEVSERVER_SSH_PORT": ssh_port,
            "DEVSERVER_SSH_USER": gateway.user_name(),
            "DEVSERVER_SSH_KEY": os.path.join(folder, "client_key"),
            "DEVSERVER_KNOWN_HOSTS": os.path.join(folder, "known_hosts"),
            "DEVSERVER_RPC": "%s:%d" % rpc.server_address, "DEVSERVER_WEB": "%s:%d" % web.server_address,
            "DEVSERVER_HTTP_PORT": http.server_address[1], "DEVSERVER_HTTPS_PORT": https.server_address[1],
            "DEVSERVER_RELAY_PORT": relay.server_address[1], "DEVSERVER_RELAY_TOKEN": RELAY_TOKEN,
            "DEVSERVER_CA": os.path.join(folder, "ca.pem"),
            "DEVSERVER_ACCOUNTS_FILE": os.path.join(folder, "accounts.json"),
            "DEVSERVER_UPDATE_URL": "http://%s:%d/update/" % (local, web.server_address[1]),
            "DEVSERVER_UPDATE_DIR": config.update_dir,
            "DEVSERVER_SSHD_PID": sshd.pid, "DEVSERVER_PID": os.getpid(),
        }
        with open(os.path.join(folder, "host_key.pub")) as f:
            known = "[%s]:%d %s" % (host, ssh_port, " ".join(f.read().split()[:2]))
        write_private(os.path.join(folder, "known_hosts"), known + "\n")
        write_private(os.path.join(folder, "devserver.json.tmp"), json.dumps(info, indent=1))
        write_private(os.path.join(folder, "devserver.env.tmp"),
                       "".join("%s=%s\n" % (k, v) for k, v in info.items()))
        os.replace(os.path.join(folder, "devserver.env.tmp"), os.path.join(folder, "devserver.env"))
        os.replace(os.path.join(folder, "devserver.json.tmp"), os.path.join(folder, "devserver.json"))
        stop.wait()
    finally:
        if controls:
            controls.close()
        for server in servers:
            server.shutdown()
            server.server_close()
        tunnels.close_all()
        if controls:
            gateway_stop()
        else:
            gateway.stop(sshd)
    return 0


if __name__ == "__main__":
    sys.exit(main())
