#!/usr/bin/env bash
# Our VNC server beside x11vnc and TigerVNC's scraping server (X0tigervnc, what x0vncserver
# starts) on one scripted 1920x1080 Xvfb desktop, in one run: text scrolling in three xterms (300
# lines a second each), a window of
# small widgets that change every 30 ms, and a photo slideshow (a new 800x600 photo every 100 ms),
# each read in Tight (lossless) and ZRLE by a viewer that asks for updates without pause
# (rfb_meter.c). Per row and server: updates per second, the time from a request to its complete
# update, bytes and server CPU (user + system from /proc) per update; each row runs REPEATS times,
# the servers one after the other within a repeat, so that a change of the machine's load falls on
# all of them. Then five viewers at once on the widgets, Tight. The load average is printed with
# each row.
#
# usage: compare.sh TVXVNCSERVER [SECONDS [REPEATS]]
# Needs Xvfb, xterm, python3-tk, xdotool, ImageMagick, x11vnc, tigervnc-scraping-server, tigervnc-tools and
# a C compiler with libvncclient (libvncserver-dev); scripts/install-deps.sh installs them.
set -euo pipefail
server=$1
seconds=${2:-10}
repeats=${3:-3}
here=$(cd "$(dirname "$0")" && pwd)
run=$(mktemp -d)
pids=()
content=()
cleanup() {
  for pid in "${content[@]}"; do kill "$pid" 2>/dev/null || true; done
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$run"
}
trap cleanup EXIT
fail() { echo "$*" >&2; exit 1; }

# shellcheck disable=SC2046
cc -O2 -o "$run/rfb_meter" "$here/rfb_meter.c" $(pkg-config --cflags --libs libvncclient)
mkdir "$run/photos"
for i in 1 2 3 4 5 6 7 8; do convert -size 800x600 -seed "$i" plasma:fractal -blur 0x1 "$run/photos/$i.png"; done

Xvfb -displayfd 4 -nolisten tcp -noreset -screen 0 1920x1080x24 4> "$run/display" 2>/dev/null &
pids+=($!)
end=$((SECONDS + 60))
while ((SECONDS < end)) && [ ! -s "$run/display" ]; do sleep 0.05; done
[ -s "$run/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$run/display")"
xsetroot -solid '#3a6ea5'

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
wait_port() {
  local end=$((SECONDS + 60))
  while ((SECONDS < end)); do (exec 5<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return 0; sleep 0.05; done
  return 1
}
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

password=bench123
declare -A port pid
# Ours: the password on the first line of its standard input, a pipe this script holds open.
port[ours]=$(free_port)
mkfifo "$run/input"
"$server" -listen 127.0.0.1 -rfbport "${port[ours]}" -interactive < "$run/input" 2> "$run/ours.err" &
pid[ours]=$!
pids+=(${pid[ours]})
exec 6> "$run/input"
printf '%s\n' "$password" >&6
port[x11vnc]=$(free_port)
x11vnc -storepasswd "$password" "$run/x11vnc.pass" > /dev/null 2>&1
x11vnc -quiet -localhost -rfbport "${port[x11vnc]}" -rfbauth "$run/x11vnc.pass" -shared -forever \
  > /dev/null 2> "$run/x11vnc.err" &
pid[x11vnc]=$!
pids+=(${pid[x11vnc]})
port[x0vncserver]=$(free_port)
printf '%s\n' "$password" | vncpasswd -f > "$run/x0.pass"
X0tigervnc -display "$DISPLAY" -rfbport "${port[x0vncserver]}" -localhost -PasswordFile "$run/x0.pass" \
  -SecurityTypes VncAuth > /dev/null 2> "$run/x0vncserver.err" &
pid[x0vncserver]=$!
pids+=(${pid[x0vncserver]})
servers=(ours x11vnc x0vncserver)
for name in "${servers[@]}"; do
  wait_port "${port[$name]}" || fail "$name does not listen: $(cat "$run/$name.err")"
done

start_content() {
  case $1 in
    text)
      for geometry in 100x35+20+20 100x35+700+20 100x35+1300+500; do
        xterm -geometry "$geometry" -e python3 "$here/desktop.py" text &
        content+=($!)
      done ;;
    ui) python3 "$here/desktop.py" ui & content+=($!) ;;
    photo) python3 "$here/desktop.py" photo "$run/photos" & content+=($!) ;;
  esac
  # Until the windows show and draw at their pace, even on a loaded machine.
  xdotool search --sync --onlyvisible --name . > /dev/null
  sleep 5
}
stop_content() {
  for p in "${content[@]}"; do kill "$p" 2>/dev/null || true; done
  wait "${content[@]}" 2>/dev/null || true
  content=()
  sleep 1
}

# measure CONTENT ENCODING SERVER: one line of results.tsv
measure() {
  local name=$3 before after line
  before=$(cpu_ticks "${pid[$name]}")
  line=$("$run/rfb_meter" "${port[$name]}" "$password" "$2" "$seconds") || fail "$name: the viewer failed"
  after=$(cpu_ticks "${pid[$name]}")
  printf '%s\t%s\t%s\t%s\t%s\n' "$1" "$2" "$name" "$line" "$((after - before))" | tr ' ' '\t' >> "$run/results.tsv"
}

echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg) ($(nproc) cores)"
echo "== $seconds s per measurement, $repeats repeats, 1920x1080"
for what in text ui photo; do
  start_content "$what"
  for encoding in tight zrle; do
    echo "-- $what, $encoding: load $(cut -d' ' -f1-3 /proc/loadavg)"
    # Each repeat starts with another server: none is always the first after a change of content.
    for ((r = 0; r < repeats; r++)); do
      for ((s = 0; s < ${#servers[@]}; s++)); do
        measure "$what" "$encoding" "${servers[(r + s) % ${#servers[@]}]}"
      done
    done
  done
  stop_content
done

echo "-- five viewers at once, ui, tight: load $(cut -d' ' -f1-3 /proc/loadavg)"
start_content ui
for name in "${servers[@]}"; do
  for v in 1 2 3 4 5; do "$run/rfb_meter" "${port[$name]}" "$password" tight "$seconds" > "$run/five.$name.$v" & done
  wait "${!}"
  sleep 0.5
  printf '%s' "$name" >> "$run/five.tsv"
  for v in 1 2 3 4 5; do printf '\t%s' "$(cut -d' ' -f1 "$run/five.$name.$v")" >> "$run/five.tsv"; done
  echo >> "$run/five.tsv"
done
stop_content
echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg)"

python3 - "$run/results.tsv" "$run/five.tsv" "$seconds" "$(getconf CLK_TCK)" <<'PY'
import statistics, sys
rows, five, seconds, hz = sys.argv[1], sys.argv[2], float(sys.argv[3]), int(sys.argv[4])
servers = ["ours", "x11vnc", "x0vncserver"]
data = {}
for line in open(rows):
    what, enc, name, updates, latency, received, ticks = line.split()
    data.setdefault((what, enc), {}).setdefault(name, []).append((int(updates), float(latency), int(received), int(ticks)))
print()
print("every measurement: updates, ms request to update, bytes, CPU ticks")
for (what, enc), by in data.items():
    for name in servers:
        print(f"{what:6} {enc:6} {name:12}", "  ".join(f"{u} {l:.1f} {b} {t}" for u, l, b, t in by[name]))
print()
print("medians of the repeats; ours / x11vnc / x0vncserver")
print("| content, encoding | updates/s | request→update ms | KB per update | server CPU ms per update | KB/s | server CPU % |")
print("|---|---|---|---|---|---|---|")
for (what, enc), by in data.items():
    cells = [[], [], [], [], [], []]
    for name in servers:
        runs = by[name]
        cells[0].append(statistics.median(u / seconds for u, _, _, _ in runs))
        cells[1].append(statistics.median(l for _, l, _, _ in runs))
        cells[2].append(statistics.median(b / 1024 / max(u, 1) for u, _, b, _ in runs))
        cells[3].append(statistics.median(1000 * t / hz / max(u, 1) for u, _, _, t in runs))
        cells[4].append(statistics.median(b / 1024 / seconds for _, _, b, _ in runs))
        cells[5].append(statistics.median(100 * t / hz / seconds for _, _, _, t in runs))
    text = [" / ".join(f"{v:.1f}" for v in c) for c in cells]
    print(f"| {what}, {enc} | " + " | ".join(text) + " |")
print()
print("five viewers at once, ui, tight: updates/s of each")
for line in open(five):
    name, *counts = line.split()
    print(f"{name:12}", " ".join(f"{int(c) / seconds:.1f}" for c in counts))
PY
