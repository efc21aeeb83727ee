#!/usr/bin/env bash
# Starts, stops or reports the local stand-in of the service's servers (tools/devserver).
# The run folder is $DEVSERVER_DIR, else $XDG_RUNTIME_DIR/devserver, else /tmp/devserver-$UID;
# start writes devserver.env and devserver.json there (addresses, ports, keys, CA).
# Ports and the server address can be set with DEVSERVER_HOST and DEVSERVER_{SSH,RPC,WEB,HTTP,HTTPS,RELAY}_PORT.
# "gateway stop|start" and "rpc stop|start" end and restart the gateway sshd or the JSON-RPC server
# of the running stand-in on the same ports; the rest keeps running. "clock YYYY-MM-DDTHH:MM:SSZ"
# sets the UTC time the server tells from then on. "refuse 'METHOD KEY ERROR COUNT'" has the next
# COUNT calls of METHOD on KEY answered with ERROR.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${DEVSERVER_DIR:-${XDG_RUNTIME_DIR:+$XDG_RUNTIME_DIR/devserver}}
dir=${dir:-/tmp/devserver-$(id -u)}
pidfile=$dir/devserver.pid
# Debian's interpreter where there is one: a version manager's shim first on PATH took seconds
# of every start.
python=python3
[[ -x /usr/bin/python3 ]] && python=/usr/bin/python3

# A process that has ended counts as gone although it is not reaped yet: the stand-in is
# re-parented to init, which may reap it only seconds later.
alive() { # pid
  local state
  state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1) || return 1
  [[ -n "$state" && "$state" != Z ]]
}

running() {
  [[ -f "$pidfile" ]] && alive "$(cat "$pidfile")"
}

wait_gone() { # pid, tenths of a second
  local i
  for ((i = 0; i < $2; i++)); do
    alive "$1" || return 0
    sleep 0.1
  done
  return 1
}

start() {
  if running; then
    echo "devserver already running (pid $(cat "$pidfile")), run folder $dir"
    return 0
  fi
  mkdir -p "$dir"
  chmod 700 "$dir"
  rm -f "$dir/devserver.env" "$dir/devserver.json"
  # The update repository offers the package the build made (scripts/package.sh) as the remote
  # host's setup; DEVSERVER_PACKAGE names another, or none when empty.
  local package
  package=${DEVSERVER_PACKAGE-$(ls -t "$top"/build/package/tavolux_*.deb 2>/dev/null | head -n 1 || true)}
  DEVSERVER_PACKAGE=$package DEVSERVER_DIR=$dir PYTHONPATH=$top/tools/devserver setsid "$python" -m devserver \
    >"$dir/devserver.log" 2>&1 </dev/null &
  echo $! >"$pidfile"
  local i
  for ((i = 0; i < 300; i++)); do
    if [[ -f "$dir/devserver.env" ]]; then
      echo "devserver running (pid $(cat "$pidfile")), settings in $dir/devserver.env"
      return 0
    fi
    if ! running; then
      echo "devserver failed to start; see $dir/devserver.log" >&2
      cat "$dir/devserver.log" >&2
      return 1
    fi
    sleep 0.1
  done
  echo "devserver did not come up in time" >&2
  stop
  return 1
}

stop() {
  local pid sshd=""
  [[ -f "$pidfile" ]] || { echo "devserver not running"; return 0; }
  pid=$(cat "$pidfile")
  [[ -f "$dir/sshd.pid" ]] && sshd=$(cat "$dir/sshd.pid")
  if alive "$pid"; then
    kill -TERM "$pid"
    wait_gone "$pid" 100 || kill -KILL "$pid" 2>/dev/null || true
  fi
  # Only left when the stand-in itself was killed hard: end the gateway and its sessions too.
  if [[ -n "$sshd" ]] && alive "$sshd"; then
    pkill -TERM -P "$sshd" || true
    kill -TERM "$sshd"
    wait_gone "$sshd" 50 || kill -KILL "$sshd" 2>/dev/null || true
  fi
  rm -f "$pidfile" "$dir/devserver.env" "$dir/devserver.json"
  echo "devserver stopped"
}

status() {
  if running; then
    echo "devserver running (pid $(cat "$pidfile")), settings in $dir/devserver.env"
    cat "$dir/devserver.env" 2>/dev/null || true
  else
    echo "devserver not running"
    return 3
  fi
}

# Stops or starts one part of the running stand-in through its control socket (tools/devserver).
control() { # part, action
  running || { echo "devserver not running" >&2; return 1; }
  local answer
  answer=$(PYTHONPATH=$top/tools/devserver "$python" -c \
    'import sys; from devserver.control import send; print(send(sys.argv[1], sys.argv[2]))' "$dir" "$1 $2")
  echo "$1 $2: $answer"
  [[ "$answer" == ok ]]
}

case "${1:-}" in
  start) start ;;
  stop) stop ;;
  status) status ;;
  gateway | rpc)
    case "${2:-}" in
      stop | start) control "$1" "$2" ;;
      *) echo "usage: $0 $1 stop|start" >&2; exit 2 ;;
    esac ;;
  clock)
    [[ "${2:-}" =~ ^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z$ ]] \
      || { echo "usage: $0 clock YYYY-MM-DDTHH:MM:SSZ" >&2; exit 2; }
    control clock "$2" ;;
  refuse)
    [[ "${2:-}" =~ ^[^[:space:]]+\ [!-~]+\ [0-9]{6}\ [0-9]{1,4}$ ]] \
      || { echo "usage: $0 refuse 'METHOD KEY ERROR COUNT'" >&2; exit 2; }
    control refuse "$2" ;;
  *) echo "usage: $0 start|stop|status|gateway stop|gateway start|rpc stop|rpc start|clock TIME|refuse CALL" >&2; exit 2 ;;
esac
