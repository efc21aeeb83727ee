#!/usr/bin/env bash
# Our VNC server beside x11vnc and TigerVNC's scraping server (X0tigervnc, what x0vncserver
# starts) on one scripted 1920x1080 Xvfb desktop, in one run: text scrolling in three xterms (300
# lines a second each), a window of small widgets that change every 30 ms, and a slideshow of
# photos that fill the screen (a new one every 100 ms), each read in Tight with JPEG at quality
# level 8 and in ZRLE by a viewer that asks for updates without pause (rfb_meter.c). Per row and
# server, per screen (the pixel area delivered divided by the screen's area): screens per second,
# bytes and server CPU (user + system from /proc) per screen, and the time from a change on the X
# screen until the viewer's picture equals it (the meter's own marker, median and 90th percentile).
# Each row runs REPEATS times, the servers one after the other within a repeat, so that a change of
# the machine's load falls on all of them. Then five viewers at once on the widgets and on the
# photos, Tight: each one's screens per second beside one viewer's. The load average is printed
# with each row.
#
# usage: compare.sh TVXVNCSERVER [SECONDS [REPEATS]]
# Needs Xvfb, xauth, xterm, python3-tk, xdotool, ImageMagick, x11vnc, tigervnc-scraping-server,
# tigervnc-tools and a C compiler with libvncclient (libvncserver-dev) and Xlib;
# scripts/install-deps.sh installs them.
set -euo pipefail
server=$1
seconds=${2:-20}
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
cc -O2 -pthread -o "$run/rfb_meter" "$here/rfb_meter.c" $(pkg-config --cflags --libs libvncclient x11)
mkdir "$run/photos"
for i in 1 2 3 4 5 6 7 8; do convert -size 1920x1080 -seed "$i" plasma:fractal -blur 0x1 "$run/photos/$i.png"; done

# The screen admits only holders of its cookie: another local user could read it and type into it
# while the run lasts. The cookie goes through xauth's standard input, never a command line.
cookie=$(mcookie)
(umask 077 && echo "add :0 . $cookie" | xauth -q -f "$run/server.auth" source -)
Xvfb -displayfd 4 -nolisten tcp -noreset -auth "$run/server.auth" -screen 0 1920x1080x24 4> "$run/display" 2>/dev/null &
pids+=($!)
end=$((SECONDS + 60))
while ((SECONDS < end)) && [ ! -s "$run/display" ]; do sleep 0.05; done
[ -s "$run/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -n1 "$run/display")"
export XAUTHORITY="$run/client.auth"
(umask 077 && echo "add $DISPLAY . $cookie" | xauth -q -f "$XAUTHORITY" source -)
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

# The photos the slideshow has drawn so far (the changes there were to send).
shown_photos() { stat -c %s "$run/photos/shown" 2>/dev/null || echo 0; }

# The viewer's encodings and JPEG quality level (-1: none) for an encoding row.
encodings_of() { case $1 in tight) echo "tight 8" ;; zrle) echo "zrle -1" ;; esac; }

# measure CONTENT ENCODING SERVER: one line of results.tsv
measure() {
  local name=$3 before after line
  read -r encodings quality <<< "$(encodings_of "$2")"
  before=$(cpu_ticks "${pid[$name]}")
  photos=$(shown_photos)
  line=$("$run/rfb_meter" "${port[$name]}" "$password" "$encodings" "$quality" "$seconds") \
    || fail "$name: the viewer failed"
  after=$(cpu_ticks "${pid[$name]}")
  printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$1" "$2" "$name" "$line" "$((after - before))" "$(($(shown_photos) - photos))" \
    | tr ' ' '\t' >> "$run/results.tsv"
}

# five CONTENT SERVER: five viewers at once in Tight, one line of five.tsv
five() {
  local name=$2 v viewers=()
  for v in 0 1 2 3 4; do
    "$run/rfb_meter" "${port[$name]}" "$password" tight 8 "$seconds" "$v" > "$run/five.$name.$v" &
    viewers+=($!)
  done
  wait "${viewers[@]}"
  printf '%s\t%s' "$1" "$name" >> "$run/five.tsv"
  for v in 0 1 2 3 4; do printf '\t%s' "$(cut -d' ' -f2,4,5 "$run/five.$name.$v" | tr ' ' ,)" >> "$run/five.tsv"; done
  echo >> "$run/five.tsv"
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
  if [ "$what" != text ]; then
    echo "-- five viewers at once, $what, tight: load $(cut -d' ' -f1-3 /proc/loadavg)"
    for name in "${servers[@]}"; do five "$what" "$name"; done
  fi
  stop_content
done
echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg)"

python3 - "$run/results.tsv" "$run/five.tsv" "$seconds" "$(getconf CLK_TCK)" <<'PY'
import statistics, sys
rows, five, seconds, hz = sys.argv[1], sys.argv[2], float(sys.argv[3]), int(sys.argv[4])
servers = ["ours", "x11vnc", "x0vncserver"]
data = {}
for line in open(rows):
    what, enc, name, updates, area, received, width, height, changes, median, p90, largest, ticks, photos = line.split()
    screens = int(area) / (int(width) * int(height))
    data.setdefault((what, enc), {}).setdefault(name, []).append(
        dict(updates=int(updates), screens=screens, bytes=int(received), ticks=int(ticks), changes=int(changes),
             median=float(median), p90=float(p90), largest=float(largest), photos=int(photos)))
print()
print("every measurement: updates, screens, KB, server CPU ticks, changes timed, change-to-picture ms median/p90/max")
for (what, enc), by in data.items():
    for name in servers:
        print(f"{what:6} {enc:6} {name:12}", "  ".join(
            f"{r['updates']} {r['screens']:.1f} {r['bytes'] // 1024} {r['ticks']} {r['changes']} "
            f"{r['median']:.0f}/{r['p90']:.0f}/{r['largest']:.0f}" for r in by[name]))
print()
print("medians of the repeats; ours / x11vnc / x0vncserver")
print("| content, encoding | screens/s | KB per screen | server CPU ms per screen | change→picture ms, median | "
      "change→picture ms, 90th percentile | updates/s | KB/s | server CPU % |")
print("|---|---|---|---|---|---|---|---|---|")
single = {}
for (what, enc), by in data.items():
    cells = [[] for _ in range(8)]
    for name in servers:
        runs = by[name]
        cells[0].append(statistics.median(r["screens"] / seconds for r in runs))
        cells[1].append(statistics.median(r["bytes"] / 1024 / max(r["screens"], 1e-9) for r in runs))
        cells[2].append(statistics.median(1000 * r["ticks"] / hz / max(r["screens"], 1e-9) for r in runs))
        cells[3].append(statistics.median(r["median"] for r in runs))
        cells[4].append(statistics.median(r["p90"] for r in runs))
        cells[5].append(statistics.median(r["updates"] / seconds for r in runs))
        cells[6].append(statistics.median(r["bytes"] / 1024 / seconds for r in runs))
        cells[7].append(statistics.median(100 * r["ticks"] / hz / seconds for r in runs))
        single[(what, enc, name)] = cells[0][-1]
    text = [" / ".join(f"{v:.2f}" if i == 0 else f"{v:.1f}" if i in (5, 7) else f"{v:.0f}" for v in c)
            for i, c in enumerate(cells)]
    print(f"| {what}, {enc} | " + " | ".join(text) + " |")
print()
print("photos the slideshow drew per second while each server was read (what there was to send), median")
for (what, enc), by in data.items():
    if what == "photo":
        print(f"{enc:6}", " / ".join(f"{statistics.median(r['photos'] / seconds for r in by[name]):.1f}" for name in servers))
print()
print("five viewers at once, tight: screens/s of each, beside one viewer's")
for line in open(five):
    what, name, *viewers = line.split()
    rates = []
    for viewer in viewers:
        area, width, height = (int(v) for v in viewer.split(","))
        rates.append(area / (width * height) / seconds)
    print(f"{what:6} {name:12}", " ".join(f"{r:.2f}" for r in rates), f"(one viewer: {single[(what, 'tight', name)]:.2f})")
PY
