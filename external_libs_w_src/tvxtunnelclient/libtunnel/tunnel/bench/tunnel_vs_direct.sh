#!/usr/bin/env bash
# An ssh session to the local stand-in's gateway through the HTTP POST tunnel (the tunnelclient
# program and the stand-in's HTTP tunnel service) beside the same session straight to the gateway:
# bytes per second of one bulk transfer each way (login not counted), round trips of one byte, and
# the tunnel client's CPU use with 50 idle tunnelled connections (and with none).
#
# usage: tunnel_vs_direct.sh TUNNELCLIENT [MEGABYTES [UP_MEGABYTES]]
# Needs a stand-in that this script starts itself (scripts/devserver.sh) in a temporary folder.
set -euo pipefail
client=$1
megabytes=${2:-64}
up_megabytes=${3:-8}
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../../../../.." && pwd)
run=$(mktemp -d)
export DEVSERVER_DIR=$run/devserver
for name in SSH RPC WEB HTTP HTTPS RELAY; do export "DEVSERVER_${name}_PORT=0"; done
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  bash "$top/scripts/devserver.sh" stop >/dev/null
  rm -rf "$run"
}
trap cleanup EXIT
bash "$top/scripts/devserver.sh" start >/dev/null
# shellcheck disable=SC1091
source "$DEVSERVER_DIR/devserver.env"

entry=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
"$client" --listen "127.0.0.1:$entry" --dest 127.0.0.1:443 --backend TvxPost \
  --gateway "http://$DEVSERVER_HOST:$DEVSERVER_HTTP_PORT/" --logLevel 2 --logFile "$run/tunnel.log" &
pids+=($!)
for _ in $(seq 200); do grep -q "Listening on" "$run/tunnel.log" 2>/dev/null && break; sleep 0.05; done

common=(-o BatchMode=yes -o StrictHostKeyChecking=yes -o "UserKnownHostsFile=$DEVSERVER_KNOWN_HOSTS"
  -o "HostKeyAlias=[$DEVSERVER_HOST]:$DEVSERVER_SSH_PORT" -i "$DEVSERVER_SSH_KEY" -o Compression=no)
tunnel=("${common[@]}" -p "$entry" "$DEVSERVER_SSH_USER@127.0.0.1")
direct=("${common[@]}" -p "$DEVSERVER_SSH_PORT" "$DEVSERVER_SSH_USER@$DEVSERVER_HOST")

echo "load average (1, 5, 15 min) at start: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "== bulk transfer, gateway to us, one session (login not counted)"
for _ in 1 2 3; do
  echo -n "tunnel: "; python3 "$here/ssh_bulk.py" down "$megabytes" "${tunnel[@]}"
  echo -n "direct: "; python3 "$here/ssh_bulk.py" down "$megabytes" "${direct[@]}"
done
echo "== bulk transfer, us to gateway, one session (login not counted)"
for _ in 1 2 3; do
  echo -n "tunnel: "; python3 "$here/ssh_bulk.py" up "$up_megabytes" "${tunnel[@]}"
  echo -n "direct: "; python3 "$here/ssh_bulk.py" up "$up_megabytes" "${direct[@]}"
done
echo "== round trips of one byte in one session"
for label in tunnel direct; do
  if [[ $label == tunnel ]]; then args=("${tunnel[@]}"); else args=("${direct[@]}"); fi
  echo -n "$label: "
  python3 "$here/ssh_rounds.py" 200 "${args[@]}"
done
echo "== tunnel client CPU use"
python3 "$here/idle_cpu.py" "${pids[0]}" "$entry" 0 10
python3 "$here/idle_cpu.py" "${pids[0]}" "$entry" 50 10
echo "load average (1, 5, 15 min) at end: $(cut -d' ' -f1-3 /proc/loadavg)"
