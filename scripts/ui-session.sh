#!/usr/bin/env bash
# Runs COMMAND on a desktop of its own, as the UI tests see one (libs/test_support/src/hx_test/UiSession.h):
# a virtual X server of 1280x1024x24, openbox, a session bus whose AT-SPI bus is started before
# COMMAND, and a tray host. As root, COMMAND and the desktop run as the test user nobody:nogroup;
# otherwise as the caller. Either way with a fresh 0700 home and XDG config, data, cache and
# runtime folders below /tmp, removed at the end. Only that user may connect to the screen: its
# cookie is in the home's .Xauthority (XAUTHORITY). Ends with COMMAND's status.
#
#   scripts/ui-session.sh [--tray xembed|sni|none] COMMAND [ARGUMENTS...]
#
# --tray: trayer for XEmbed icons (the default), status-notifier-watcher with hx_test/sni_host.py
# for StatusNotifier items, or none. UI_SESSION_SCREEN sets another screen ("WxHxD").
# Inside COMMAND, DISPLAY, XAUTHORITY, DBUS_SESSION_BUS_ADDRESS, QT_QPA_PLATFORM=xcb and
# QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 are set; atspi_dump.py reads what it shows:
#   scripts/ui-session.sh sh -c 'build/release/applications/client/tvx_client & sleep 5;
#     /usr/bin/python3 libs/test_support/src/hx_test/atspi_dump.py tvx_client'
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
scripts=$top/libs/test_support/src/hx_test

if [[ ${1:-} == --inside ]]; then
  # On the session bus, as the test user: the desktop's pieces, then the command.
  shift
  tray=$1
  shift
  gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus \
    --method org.a11y.Bus.GetAddress >/dev/null
  pids=()
  openbox --sm-disable 2>/dev/null &
  pids+=($!)
  for _ in $(seq 100); do wmctrl -m >/dev/null 2>&1 && break; sleep 0.1; done
  case $tray in
    xembed)
      trayer --edge top --align right --widthtype request --height 32 --SetDockType true &
      pids+=($!)
      # Up once its panel is mapped.
      for _ in $(seq 100); do xdotool search --onlyvisible --class trayer >/dev/null 2>&1 && break; sleep 0.1; done
      ;;
    sni)
      status-notifier-watcher &
      pids+=($!)
      /usr/bin/python3 "$scripts/sni_host.py" &
      pids+=($!)
      # Up once the host is registered with the watcher.
      for _ in $(seq 100); do
        gdbus call --session --dest org.kde.StatusNotifierWatcher --object-path /StatusNotifierWatcher \
          --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierWatcher \
          IsStatusNotifierHostRegistered 2>/dev/null | grep -q true && break
        sleep 0.1
      done
      ;;
    none) ;;
    *) echo "ui-session.sh: unknown tray host $tray" >&2; exit 2 ;;
  esac
  status=0
  "$@" || status=$?
  kill "${pids[@]}" 2>/dev/null || true
  wait 2>/dev/null || true
  exit "$status"
fi

tray=xembed
if [[ ${1:-} == --tray ]]; then
  tray=${2:?--tray needs xembed, sni or none}
  shift 2
fi
[[ $# -gt 0 ]] || { sed -n '2,16p' "$0" | sed 's/^# \{0,1\}//' >&2; exit 2; }

base=$(mktemp -d /tmp/ui-session.XXXXXX)
home=$base/home
mkdir -p "$home"/{.config,.local/share,.cache,runtime}
chmod 0700 "$home" "$home/runtime"
as_user=()
if [[ $(id -u) -eq 0 ]]; then
  chmod 0711 "$base"
  chown -R nobody:nogroup "$home"
  as_user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi

# The screen admits only holders of its cookie: without one any local user could connect to it,
# read it and type into it. The cookie goes through xauth's standard input, never a command line;
# the server takes every entry of its file whatever the display number, the clients' entry is
# written once the number is known.
cookie=$(mcookie)
(umask 077 && : >"$base/server.auth" && echo "add :0 . $cookie" | xauth -q -f "$base/server.auth" source -)
Xvfb -displayfd 1 -nolisten tcp -noreset -auth "$base/server.auth" -screen 0 "${UI_SESSION_SCREEN:-1280x1024x24}" \
  >"$base/display" 2>/dev/null &
xvfb=$!
cleanup() {
  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  rm -rf "$base"
}
trap cleanup EXIT
for _ in $(seq 600); do [[ -s $base/display ]] && break; sleep 0.1; done
[[ -s $base/display ]] || { echo "ui-session.sh: Xvfb did not start" >&2; exit 1; }
display=:$(head -n1 "$base/display")
(umask 077 && : >"$home/.Xauthority" && echo "add $display . $cookie" | xauth -q -f "$home/.Xauthority" source -)
[[ $(id -u) -ne 0 ]] || chown nobody:nogroup "$home/.Xauthority"

status=0
"${as_user[@]}" env -u SESSION_MANAGER -u DBUS_SESSION_BUS_ADDRESS \
  DISPLAY="$display" XAUTHORITY="$home/.Xauthority" HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
  XDG_CACHE_HOME="$home/.cache" XDG_RUNTIME_DIR="$home/runtime" TMPDIR=/tmp \
  QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
  dbus-run-session -- "$0" --inside "$tray" "$@" || status=$?
exit "$status"
