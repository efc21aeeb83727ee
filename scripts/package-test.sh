#!/usr/bin/env bash
# The Debian package as a fresh machine meets it. mmdebstrap makes a minimal Debian 12 root from
# Debian's packages (the archives of this machine's apt sources) in build/package-test/, which
# systemd-nspawn boots with systemd as PID 1. Inside it:
#   1. `apt-get install ./tavolux_<version>_<arch>.deb` resolves its dependencies through apt, the
#      root service runs as its unit says (/usr/lib/tavolux/tvx_client --startPrivilege 0) and its
#      socket appears; the units pass systemd-analyze verify; `apt-get purge` ends it again.
#   2. From then on a file list of the root stands beside the one after the end: the package is
#      installed anew, and the flow of tests/e2e/PackageFlowTest.cpp runs in the root: the installed
#      configurator registers this computer at the local stand-in, the package is removed, and a
#      customer module asked by a supporter installs the remote host during a session, which leaves
#      the package installed and the service's socket up.
#   3. `apt-get remove` stops the service and removes the program; `apt-get purge` leaves no file of
#      it: the file list equals the first but for the package manager's own records. Root's home is
#      left out, as a purge leaves every user's home alone; what the configurator wrote there is
#      printed.
# The package's size and the install times are printed at the end (bench/results/package.md).
# Needs root.
#
#   scripts/package-test.sh [BUILD_FOLDER]   the ASan folder of the flow, build/asan unless given
#   HX_PACKAGE names a package already built (default: scripts/package.sh builds it)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
[[ $(id -u) -eq 0 ]] || { echo "package-test.sh needs root (mmdebstrap, systemd-nspawn)" >&2; exit 1; }
build=$(cd "${1:-build/asan}" && pwd)
bash scripts/install-deps.sh

package=${HX_PACKAGE:-}
[[ -n $package ]] || package=$(bash scripts/package.sh | tee >(cat >&2) | tail -n 1)
package=$(cd "$(dirname "$package")" && pwd)/$(basename "$package")
[[ -f $package ]] || { echo "no package at $package" >&2; exit 1; }

work=$top/build/package-test
root=$work/root
leader=
nspawn=
finish() {
  if [[ -n $nspawn ]] && kill -0 "$nspawn" 2>/dev/null; then
    kill -TERM "$nspawn" 2>/dev/null || true
    for ((i = 0; i < 300; i++)); do kill -0 "$nspawn" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$nspawn" 2>/dev/null || true
  fi
}
trap finish EXIT
rm -rf "$work"
mkdir -p "$work"

fail() {
  echo "package test: $*" >&2
  exit 1
}
seconds() { date +%s.%N; }
since() { awk -v now="$(seconds)" -v then="$1" 'BEGIN { printf "%.1f", now - then }'; }

# Debian's own archives of this machine's apt sources, one entry a line as mmdebstrap takes them.
mirrors() {
  python3 - <<'EOF'
import glob, re
entries = []
for name in sorted(glob.glob("/etc/apt/sources.list") + glob.glob("/etc/apt/sources.list.d/*")):
    try:
        text = open(name).read()
    except OSError:
        continue
    if name.endswith(".sources"):
        for stanza in re.split(r"\n\s*\n", text):
            fields = dict(re.findall(r"^(\S+):\s*(.*)$", stanza, re.M))
            if fields.get("Types", "").split()[:1] != ["deb"]:
                continue
            for uri in fields.get("URIs", "").split():
                for suite in fields.get("Suites", "").split():
                    entries.append((uri, suite, fields.get("Components", "main")))
    else:
        for line in text.splitlines():
            words = line.split("#")[0].split()
            if len(words) >= 4 and words[0] == "deb" and not words[1].startswith("["):
                entries.append((words[1], words[2], " ".join(words[3:])))
for uri, suite, components in entries:
    if re.search(r"/debian(-security)?/?$", uri) and suite.startswith("bookworm"):
        print("deb %s %s %s" % (uri, suite, components))
EOF
}
mapfile -t sources < <(mirrors)
[[ ${#sources[@]} -gt 0 ]] || fail "this machine's apt sources name no archive of Debian 12"

# In the booted root, with a clean environment.
in_root() {
  nsenter --target "$leader" --all -- env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive "$@"
}
# Every file of the root but the tree, the kernel's and the package manager's own records, and the
# flow's own: its locks between test processes and the privilege folder of its stand-in's sshd.
# Root's home is the administrator's, whose files a purge leaves alone as it leaves every user's:
# listed apart.
file_list() {
  in_root find / /run /tmp -xdev \( -path "$top" -o -path /root -o -path /var/lib/dpkg -o -path /var/lib/apt \
    -o -path /var/cache/apt -o -path /var/cache/debconf -o -path /var/log -o -path /run/systemd \
    -o -path /run/user -o -path '/tmp/systemd-private-*' -o -path '/var/tmp/systemd-private-*' \
    -o -path /run/dbus -o -path '/tmp/hxtest-*.lock' -o -path /tmp/hx-test-locks -o -path /run/sshd \) \
    -prune -o -print | sort -u
}
service_socket() { in_root test -S /run/Tavolux/service.sock; }
# Waits up to $1 seconds for the command after it (a bounded poll: no event reaches us from the root).
within() {
  local limit=$1
  shift
  for ((i = 0; i < limit * 10; i++)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

# The flow runs the build's programs (and its own binary) from the tree: the root gets the
# packages of the libraries they load, found from this machine's copies, and the programs the
# flow's desktop, stand-in and checks run.
flow=$build/tests/e2e/e2e_package_tests
[[ -x $flow ]] || cmake --build "$build" --target e2e_package_tests >/dev/null
programs=("$flow" "$build"/applications/client/{tvx_client,watchrun,tunnelclient,dropbear,tvxvncserver,testpeer}
  "$build"/tests/e2e/{e2e_drag_source,e2e_tray_icon_paint})
owners() { # the packages of the shared libraries the programs load, but the build's own
  local lib
  ldd "$@" | awk '$2 == "=>" && $3 ~ /^\// { print $3 }' | sort -u | while read -r lib; do
    [[ $lib == "$build"/* ]] && continue
    dpkg -S "$lib" 2>/dev/null || dpkg -S "$(readlink -f "$lib")" 2>/dev/null ||
      dpkg -S "/usr$lib" 2>/dev/null || dpkg -S "${lib#/usr}" 2>/dev/null || echo "none: $lib"
  done | sed 's/:.*//' | sort -u
}
mapfile -t libraries < <(owners "${programs[@]}")
[[ " ${libraries[*]} " != *" none "* ]] || fail "a library the flow needs belongs to no package"
tools=(systemd systemd-sysv dbus procps iproute2 python3 python3-gi gir1.2-glib-2.0 gir1.2-atspi-2.0
  at-spi2-core libglib2.0-bin xvfb xauth openbox trayer wmctrl x11-utils x11-xserver-utils xdotool
  imagemagick inotify-tools openssh-server openssh-client openssh-sftp-server openssl jq zip unzip
  libxml2-utils fonts-dejavu-core vncsnapshot crudini)
include=$(IFS=,; echo "${tools[*]},${libraries[*]}")

echo "== mmdebstrap: a minimal Debian 12 root"
start=$(seconds)
mmdebstrap --quiet --mode=root --variant=apt --include="$include" bookworm "$root" "${sources[@]}"
echo "== root made in $(since "$start") s"
# As Debian's installer writes it: the machine's own name resolves.
printf '127.0.1.1\t%s\n' "$(cat "$root/etc/hostname")" >>"$root/etc/hosts"
cp "$package" "$root/srv/"
in_package=/srv/$(basename "$package")
# Without logind (masked here, its folders removed after the boot) the program's processes meet the
# fixed answers the flows expect, as on a machine without systemd: the flow's desktop has no login
# session of logind's. A unit of the stand-in's sshd must not take its port either.
for unit in systemd-logind.service ssh.service; do
  ln -sf /dev/null "$root/etc/systemd/system/$unit"
done

binds=(--bind="$top")
[[ $build == "$top"/* ]] || binds+=(--bind="$build")
systemd-nspawn --quiet --register=no --keep-unit -D "$root" "${binds[@]}" -b </dev/null >"$work/boot.log" 2>&1 &
nspawn=$!
# The container's init is systemd-nspawn's child.
within 60 bash -c "pgrep -P $nspawn -x systemd >/dev/null" || fail "the root did not boot: $(cat "$work/boot.log")"
leader=$(pgrep -P "$nspawn" -x systemd)
within 60 in_root test -S /run/systemd/private || fail "the root's systemd takes no calls: $(cat "$work/boot.log")"
state=$(in_root timeout 120 systemctl is-system-running --wait || true)
[[ $state == running || $state == degraded ]] || fail "the root's systemd is $state"
# systemd's own tmpfiles make logind's folders at boot; the program takes them for a running logind.
in_root rm -rf /run/systemd/seats /run/systemd/sessions /run/systemd/users

echo "== install with its dependencies resolved by apt"
in_root apt-get update -qq
start=$(seconds)
in_root apt-get install -y -qq "$in_package" >"$work/install-1.log" 2>&1 || fail "install: $(tail "$work/install-1.log")"
first_install=$(since "$start")
within 60 service_socket || fail "no service socket after the install"
[[ $(in_root systemctl is-active rezevi-zara.service) == active ]] || fail "the service is not active"
[[ $(in_root systemctl show -P ExecStart rezevi-zara.service) == *"path=/usr/lib/tavolux/tvx_client ; argv[]=/usr/lib/tavolux/tvx_client --startPrivilege 0 ;"* ]] ||
  fail "the service runs $(in_root systemctl show -P ExecStart rezevi-zara.service)"
pid=$(in_root systemctl show -P MainPID rezevi-zara.service)
[[ $(in_root readlink "/proc/$pid/exe") == /usr/lib/tavolux/tvx_client ]] || fail "the service's process is no installed program"
in_root systemd-analyze verify rezevi-zara.service || fail "systemd-analyze verify of the system unit"
in_root setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME=/tmp XDG_RUNTIME_DIR=/tmp \
  systemd-analyze --user verify /usr/lib/systemd/user/rezevi-zara-agent.service ||
  fail "systemd-analyze verify of the user unit"
in_root apt-get purge -y -qq tavolux >"$work/purge-1.log" 2>&1 || fail "purge: $(tail "$work/purge-1.log")"
within 30 bash -c "! nsenter --target $leader --all -- pgrep -x tvx_client >/dev/null" || fail "the service still runs after the purge"

echo "== the file list before"
file_list >"$work/before.txt"
start=$(seconds)
in_root apt-get install -y -qq "$in_package" >"$work/install-2.log" 2>&1 || fail "install: $(tail "$work/install-2.log")"
second_install=$(since "$start")
within 60 service_socket || fail "no service socket after the second install"

echo "== the configurator, then a customer module's installation during a session"
# The flow's own root processes (its root service, its stand-in) keep their home and runtime folder
# in a folder of the flow's; only what it runs as an administrator gets root's own.
flow_home=/var/tmp/package-flow
in_root mkdir -m 0700 "$flow_home"
in_root env HOME="$flow_home" XDG_RUNTIME_DIR="$flow_home" HX_PACKAGE_FILE="$in_package" \
  ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}" \
  UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}" \
  LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=\"$top/scripts/lsan.supp\"}" \
  unshare --net -- bash -c 'ip link set lo up && exec "$@"' flow timeout 900 "$flow" ||
  fail "the flow failed"
in_root rm -rf "$flow_home"
within 60 service_socket || fail "no service socket after the flow"

echo "== remove and purge"
in_root apt-get remove -y -qq tavolux >"$work/remove.log" 2>&1 || fail "remove: $(tail "$work/remove.log")"
[[ $(in_root systemctl is-active rezevi-zara.service || true) != active ]] || fail "the service runs after the removal"
in_root pgrep -x tvx_client >/dev/null && fail "a program runs after the removal: $(in_root pgrep -a -x tvx_client)"
in_root test -e /usr/lib/tavolux/tvx_client && fail "the program is there after the removal"
in_root apt-get purge -y -qq tavolux >"$work/purge-2.log" 2>&1 || fail "purge: $(tail "$work/purge-2.log")"
file_list >"$work/after.txt"
if ! diff -u "$work/before.txt" "$work/after.txt" >"$work/files.diff"; then
  cat "$work/files.diff" >&2
  fail "the purge left the files above"
fi
echo "== left in the administrator's home, by the configurator:"
in_root find /root -mindepth 1 -newer "$in_package" | sort | sed 's/^/   /'

size=$(stat -c %s "$package")
installed=$(dpkg-deb --field "$package" Installed-Size)
printf '== package %s: %d bytes, installed %d KiB; install with the dependencies %s s, without %s s\n' \
  "$(basename "$package")" "$size" "$installed" "$first_install" "$second_install"
# The root (about 1 GB) stays only where a step failed, to be looked into. The tree is bound into
# it in the container's own mounts only; were it ever seen here, nothing is removed.
finish
nspawn=
awk -v root="$root/" 'index($5 "/", root) == 1 { found = 1 } END { exit found }' /proc/self/mountinfo ||
  fail "something is still mounted below $root"
rm -rf "$root"
echo "package test: passed"
