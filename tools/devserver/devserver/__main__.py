"""Starts every service of the stand-in, writes where they listen into the run folder and runs
until SIGTERM or SIGINT; then stops what it started.

Settings come from the environment (DEVSERVER_DIR, DEVSERVER_HOST, DEVSERVER_*_PORT,
DEVSERVER_ACCOUNTS, DEVSERVER_ALIVE, DEVSERVER_PACKAGE); a port of 0 takes a free one.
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


# What listens on each port, for the line that tells which variable to change.
_SERVICES = {"SSH": "the gateway (sshd)", "RPC": "the JSON-RPC server", "WEB": "the alive check and update repository",
             "HTTP": "the HTTP tunnel service", "HTTPS": "the HTTPS tunnel service", "RELAY": "the relay answer"}


class StartRefused(Exception):
    """A start that cannot listen where it was told: the message names the variable to set."""


def _port(name, default):
    text = os.environ.get("DEVSERVER_" + name + "_PORT")
    if text is None:
        return default
    if not text.isdigit() or int(text) > 65535:
        raise StartRefused("DEVSERVER_%s_PORT=%s is no port; give a number up to 65535 (0 takes a free one)"
                           % (name, text))
    return int(text)


def _set_by(name):
    return "DEVSERVER_%s_PORT" % name in os.environ


def _refuse_clashes(ports):
    """Two services told the same address: the line names the variables, not a traceback of the
    second bind."""
    seen = {}
    for name, (host, port) in ports.items():
        if port == 0:
            continue
        if (host, port) in seen:
            first = seen[(host, port)]
            given = [n for n in (first, name) if _set_by(n)]
            other = [n for n in (first, name) if not _set_by(n)]
            change = other[0] if other else name
            raise StartRefused("%s and %s would both listen on %s:%d (%s); set DEVSERVER_%s_PORT to another "
                               "port (0 takes a free one)"
                               % (_SERVICES[first], _SERVICES[name], host, port,
                                  " and ".join("DEVSERVER_%s_PORT=%d" % (n, port) for n in given) or "defaults",
                                  change))
        seen[(host, port)] = name


def _listening(name, address, make):
    try:
        return make()
    except OSError as error:
        raise StartRefused("%s cannot listen on %s:%d: %s; set DEVSERVER_%s_PORT to another port (0 takes a free "
                           "one)" % (_SERVICES[name], address[0], address[1], error.strerror or error, name))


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
    try:
        return run()
    except StartRefused as refused:
        print("devserver: %s" % refused, file=sys.stderr)
        sys.exit(2)


def run():
    folder = os.path.abspath(os.environ["DEVSERVER_DIR"])
    os.makedirs(folder, mode=0o700, exist_ok=True)
    root = os.getuid() == 0
    host = os.environ.get("DEVSERVER_HOST", "127.0.0.2" if root else "127.0.0.1")
    local = "127.0.0.1"
    ports = {"SSH": (host, _port("SSH", 0)), "RPC": (local, _port("RPC", 8123)), "WEB": (local, _port("WEB", 8080)),
             "HTTP": (host, _port("HTTP", 80 if root else 0)), "HTTPS": (host, _port("HTTPS", 443 if root else 0)),
             "RELAY": (host, _port("RELAY", 16501 if root else 0))}
    _refuse_clashes(ports)
    ssh_port = ports["SSH"][1] or _free_port(host)
    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *a: stop.set())
    signal.signal(signal.SIGINT, lambda *a: stop.set())

    try:
        sshd = gateway.start(folder, host, ssh_port)
    except RuntimeError as error:
        raise StartRefused("%s on %s:%d: %s; set DEVSERVER_SSH_PORT to another port (0 takes a free one)"
                           % (_SERVICES["SSH"], host, ssh_port, error))
    servers = []
    serving = []
    controls = None
    tunnels = Tunnels({"127.0.0.1:443": (host, ssh_port), "%s:%d" % (host, ssh_port): (host, ssh_port)})
    try:
        alive = json.loads(os.environ.get("DEVSERVER_ALIVE", '["ok",[]]'))
        config = Config(folder, tunnels, alive)
        context = tls.make_ca_and_cert(folder, [host, local])
        core = RpcCore(Accounts(_accounts_file(folder)), local)
        rpc = _listening("RPC", ports["RPC"], lambda: RpcServer(ports["RPC"], core))
        servers.append(rpc)
        web = _listening("WEB", ports["WEB"], lambda: WebServer(ports["WEB"], config))
        servers.append(web)
        http = _listening("HTTP", ports["HTTP"], lambda: WebServer(ports["HTTP"], config))
        servers.append(http)
        https = _listening("HTTPS", ports["HTTPS"], lambda: WebServer(ports["HTTPS"], config, context))
        servers.append(https)
        relay = _listening("RELAY", ports["RELAY"], lambda: RelayServer(ports["RELAY"]))
        servers.append(relay)
        update.seed(config.update_dir, "http://%s:%d/update/" % (local, web.server_address[1]),
                    os.environ.get("DEVSERVER_PACKAGE") or None)
        for server in servers:
            threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.2}, daemon=True).start()
            serving.append(server)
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
                serving.append(current["rpc"])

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
            # Only a serving loop can be shut down; a server made before a refused one never served.
            if server in serving:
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
