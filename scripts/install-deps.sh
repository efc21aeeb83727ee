#!/usr/bin/env bash
# Installs every Debian package the build, the program and its tests need.
# Idempotent: quiet and quick when all are present; updates the package lists only when it must install.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build ccache pkg-config lld
  # the check of file-local names in unity-built libraries (scripts/check-unity-libs.sh)
  universal-ctags
  # program
  qt6-base-dev qt6-base-dev-tools qt6-scxml-dev
  libboost-dev libboost-thread-dev libboost-system-dev libboost-program-options-dev libboost-date-time-dev
  librapidxml-dev nlohmann-json3-dev zlib1g-dev libminizip-dev libjpeg62-turbo-dev
  # (libvncserver-dev holds libvncclient's headers, the client's VNC endpoint; our VNC server links
  # no LibVNCServer)
  libcurl4-openssl-dev libssl-dev libvncserver-dev libb64-dev libsystemd-dev libssh-dev
  libx11-dev libxext-dev libxdamage-dev libxfixes-dev libxtst-dev libxrandr-dev
  openssh-client openssh-server openssh-sftp-server
  # the client's one font, compiled into the shared UI elements' resources
  fonts-dejavu-core
  # tests, benchmarks, fuzzing and the format checkers the tests call
  googletest libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev clang-format-14
  xvfb xauth python3 libpixman-1-dev libpng-dev pngcheck imagemagick libjpeg-turbo-progs
  zip unzip jq libxml2-utils inotify-tools procps curl time
  # the translation compiler the dictionary tests use (lrelease)
  qt6-l10n-tools
  # an outside SWF reader for the recording movie's tests
  python3-yaswfp
  # the recording's HTML page: its version check runs under node, the page in a browser without the player
  nodejs chromium
  # real peers of the transport and tunnel client tests: a TCP relay, a SOCKS5 server, an HTTP
  # proxy with Basic authentication (squid: it answers wrong credentials with 407), certificates
  socat microsocks squid openssl
  # the VNC viewer's tests: a VNC server on the virtual screen, an outside viewer's snapshot, input and
  # selections seen from the X side
  x11vnc vncsnapshot xdotool xclip
  # the test launcher gives each test process a network namespace of its own (cmake/test_launcher.sh)
  iproute2
  # the screen and input of the local VNC server and the emergency-stop key, as a person sees them
  xdotool vncsnapshot x11vnc x11-apps
  # a CPU load beside repeated test runs (scripts/repeat-tests.sh)
  stress-ng
  # GLib reads and starts the autostart entries in their tests, as a desktop session does
  python3-gi gir1.2-glib-2.0
  # the checksums of shared-property files are checked against crcmod's CRC-16/USB
  python3-crcmod
  # the web server of the route-detection tests (detection page over HTTP 80 and HTTPS 443)
  nginx-light
  # the settings tests read our INI files with an outside reader and watch for started programs
  crudini strace
  # the installed units are checked with systemd-analyze
  systemd
  # the archive's entries are inflated from outside (zlib-flate), the once-start entry is checked
  # with desktop-file-validate
  qpdf desktop-file-utils
  # displays that change under a test: xrandr sets the virtual X server's monitors, and the screen's
  # size on TigerVNC's X server, whose screen takes any size (Xvfb's keeps its first)
  x11-xserver-utils tigervnc-standalone-server
  # the local VNC server's tests and benchmark: keymaps set with setxkbmap, keys read by xev and an
  # xterm, the cursor through XFixes, TigerVNC's scraping server and viewer and its password tool
  x11-xkb-utils x11-apps xterm libxfixes-dev tigervnc-scraping-server tigervnc-viewer tigervnc-tools python3-tk
  # the UI tests' desktop (scripts/ui-session.sh, hx_test/UiSession.h): a window manager, both kinds
  # of tray host, window tools, a session bus with the AT-SPI bus, and the AT-SPI library's role
  # names for the reader (atspi_dump.py, through python3-gi above)
  openbox trayer wmctrl x11-utils dbus-daemon libglib2.0-bin at-spi2-core gir1.2-atspi-2.0
  haskell-status-notifier-item-utils
  # scripts/run.sh starts the root service and writes root's files through sudo where its user is not
  # root; its test types the README's commands into a terminal multiplexer as a person would
  sudo tmux
  # the Debian package (scripts/package.sh) and its check in a minimal Debian root, booted by
  # systemd-nspawn (scripts/package-test.sh)
  debhelper lintian mmdebstrap systemd-container
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
echo "installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
