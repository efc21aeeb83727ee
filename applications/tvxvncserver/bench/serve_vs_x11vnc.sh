#!/usr/bin/env bash
# Our VNC server beside x11vnc serving the same changing 1920x1080 virtual screen, one after the
# other in the same run: completed frames per second seen by a raw-encoding client, megapixels per
# second, and the server's CPU time per frame (user + system, from /proc). The screen changes
# fully about 60 times a second (the root's colour alternates), so the count shows how many
# changes a server can take and send.
#
# usage: serve_vs_x11vnc.sh TVXVNCSERVER [SECONDS]
# Needs Xvfb, x11vnc, xsetroot and a C compiler with libvncclient (libvncserver-dev).
set -euo pipefail
server=$1
seconds=${2:-10}
here=$(cd "$(dirname "$0")" && pwd)
run=$(mktemp -d)
pids=()
# Last started first: the screen changer and the servers go before their X server.
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  rm -rf "$run"
}
trap cleanup EXIT

# shellcheck disable=SC2046
cc -O2 -o "$run/frame_counter" "$here/frame_counter.c" $(pkg-config --cflags --libs libvncclient)

Xvfb -displayfd 4 -nolisten tcp -screen 0 1920x1080x24 4> "$run/display" 2>/dev/null &
pids+=($!)
# A loaded machine may take long to start a server: wait up to a minute, and say what failed.
fail() { echo "$*" >&2; exit 1; }
end=$((SECONDS + 60))
while ((SECONDS < end)) && [ ! -s "$run/display" ]; do sleep 0.05; done
[ -s "$run/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$run/display")"

( while true; do xsetroot -solid '#204080'; sleep 0.008; xsetroot -solid '#c08020'; sleep 0.008; done ) 2>/dev/null &
changer=$!
pids+=($changer)

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
wait_port() {
  local end=$((SECONDS + 60))
  while ((SECONDS < end)); do (exec 5<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return 0; sleep 0.05; done
  return 1
}

# measure NAME PID PORT PASSWORD
measure() {
  local name=$1 pid=$2 port=$3 password=$4 before after frames pixels
  wait_port "$port" || fail "$name does not listen on port $port: $(cat "$run/$name.err")"
  before=$(cpu_ticks "$pid")
  read -r frames pixels < <("$run/frame_counter" "$port" "$password" "$seconds" 2>"$run/client.err") \
    || fail "$name: the client failed: $(cat "$run/client.err")"
  after=$(cpu_ticks "$pid")
  python3 - "$name" "$frames" "$pixels" "$((after - before))" "$seconds" "$(getconf CLK_TCK)" <<'PY'
import sys
name, frames, pixels, ticks, seconds, hz = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), float(sys.argv[5]), int(sys.argv[6])
cpu_ms = 1000.0 * ticks / hz
per_frame = cpu_ms / frames if frames else float("nan")
print(f"{name:12} {frames / seconds:8.1f} frames/s {pixels / seconds / 1e6:8.1f} Mpixel/s {per_frame:8.2f} ms CPU/frame")
PY
}

echo "load average (1, 5, 15 min) at start: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "== $seconds s each, 1920x1080, raw encoding"
password=bench123
port=$(free_port)
# The server ends with its standard input: a pipe held open by this script carries the password.
mkfifo "$run/input"
"$server" -listen 127.0.0.1 -rfbport "$port" -interactive < "$run/input" 2>"$run/tvxvncserver.err" &
ours=$!
pids+=($ours)
exec 6> "$run/input"
printf '%s\n' "$password" >&6
measure tvxvncserver "$ours" "$port" "$password"
kill "$ours"

port=$(free_port)
x11vnc -storepasswd "$password" "$run/passwd" >/dev/null 2>&1
x11vnc -quiet -localhost -rfbport "$port" -rfbauth "$run/passwd" -shared -forever >/dev/null 2>"$run/x11vnc.err" &
theirs=$!
pids+=($theirs)
measure x11vnc "$theirs" "$port" "$password"
