#!/usr/bin/env bash
# Runs one test command (CTest starts every test binary through this) and, once it has ended, ends
# what it started and left running. A test that crashed skips its own cleanup: an ssh child still
# holding the test's output would keep CTest waiting until the test's time limit, and a stand-in
# server would run on. Only processes of this run are touched: the test's process group, and
# processes that carry this run's mark in their environment (those that left the group, such as a
# stand-in server started with setsid).
#
# Where it may (as root), it runs the test in a network namespace of its own with only a loopback
# device: tests whose code under test takes fixed ports (the ssh tunnel's 15000 and 15500, the SFTP
# server's 10002) then no longer wait for each other across CTest's parallel processes, and
# hx::test::CrossProcessLock, keyed by the namespace, finds no one else there; the test sees
# HX_TEST_OWN_NETWORK_NAMESPACE=1 there. HX_TEST_OWN_NETWORK=0 turns this off.
#
# With its own network it also gets a mount namespace with places of its own: /tmp, /var/tmp,
# /dev/shm and the home folder start empty, so that every file a test finds there is its own, and
# nothing it leaves there reaches the machine (the folder behind them goes when the test ends).
# What the test reads from outside stays visible where it is, also below those places: the
# checkout, the folder it runs in, the test program's folder, its settings folder (below) and the
# folder of the locks that test processes share (/tmp/hx-test-locks). A place that is one of those,
# or lies below one, stays shared. HX_TEST_PRIVATE_PLACES tells the
# test which places are its own (colon-separated). HX_TEST_OWN_FILES=0 turns this off; so does a
# shared network, since the cross-process locks in the temporary folder must then be shared too.
set -u
mark=$$.$RANDOM.$SECONDS
# Settings go to a folder of the test's own: Qt reads XDG_CONFIG_HOME once per process, so a
# fixture that sets it later can be too late, and then tests of parallel processes met in the
# user's own settings file.
config=$(mktemp -d "${TMPDIR:-/tmp}/hx-test-config.XXXXXX")
export XDG_CONFIG_HOME=$config
# So does the machine-wide folder: a test process running as root (a test peer with a domain model
# of its own) would otherwise keep this computer's lock code in the machine's own.
export HX_SHARED_DATA_DIR=$config/machine/

namespaces=()
network=-
if [[ ${HX_TEST_OWN_NETWORK:-1} == 1 && $(id -u) -eq 0 ]] && unshare --net true 2>/dev/null; then
  namespaces+=(--net)
  network=net
fi
places=-
if [[ $network == net && ${HX_TEST_OWN_FILES:-1} == 1 ]] && unshare --mount true 2>/dev/null; then
  namespaces+=(--mount)
  places=$(mktemp -d "${TMPDIR:-/tmp}/hx-test-places.XXXXXX")
  mkdir -m 1777 "$places/tmp" "$places/var-tmp"
  mkdir "$places/home"
  # What test processes must still share beside their own /tmp: the file locks that keep the
  # numbers of their X servers apart (hx_test/VirtualDisplay.h).
  install -d -m 1777 /tmp/hx-test-locks
fi

# Runs inside the new namespaces before the test: $1 "net" or "-", $2 the folder behind the places
# or "-", $3 the checkout, $4 the settings folder, then the test's command.
# shellcheck disable=SC2016 # expanded by the inner shell
setup='
set -e
if [[ $1 == net ]]; then
  ip link set lo up
  export HX_TEST_OWN_NETWORK_NAMESPACE=1
fi
behind=$2
keep=()
if [[ $behind != - ]]; then
  keep=("$(cd "$3" && pwd -P)" "$(pwd -P)" "$(cd "$(dirname "$5")" && pwd -P)" "$(cd "$4" && pwd -P)")
  keep+=(/tmp/hx-test-locks)
fi
shift 4
if ((${#keep[@]})); then
  # Opened before anything is covered: the folder behind the places, and what stays visible.
  exec {folder}<"$behind"
  mapfile -t keep < <(printf "%s\n" "${keep[@]}" | sort -u)
  kept=()
  for path in "${keep[@]}"; do
    exec {fd}<"$path"
    kept+=("$fd")
  done
  below() { [[ $1 == "$2" || $1 == "$2"/* ]]; }
  home=
  if [[ -n ${HOME:-} && $HOME != / && -d $HOME ]]; then
    home=$(cd "$HOME" && pwd -P)
  fi
  # Parents before what lies below them.
  mapfile -t order < <(printf "%s\n" /tmp /var/tmp /dev/shm ${home:+"$home"} | awk "{ print length, \$0 }" |
    sort -n | cut -d" " -f2-)
  own=
  for place in "${order[@]}"; do
    # A place that is, or lies below, what the test reads stays shared.
    shared=0
    for path in "${keep[@]}"; do
      if below "$place" "$path"; then
        shared=1
      fi
    done
    if ((shared)); then
      continue
    fi
    mkdir -p "$place"
    case $place in
      /tmp) mount --no-canonicalize --bind "/proc/self/fd/$folder/tmp" /tmp ;;
      /var/tmp) mount --no-canonicalize --bind "/proc/self/fd/$folder/var-tmp" /var/tmp ;;
      /dev/shm) mount -t tmpfs -o mode=1777,nosuid,nodev tmpfs /dev/shm ;;
      *)
        chown --reference="$place" "/proc/self/fd/$folder/home"
        chmod --reference="$place" "/proc/self/fd/$folder/home"
        mount --no-canonicalize --bind "/proc/self/fd/$folder/home" "$place" ;;
    esac
    own+=${own:+:}$place
    for i in "${!keep[@]}"; do
      if below "${keep[$i]}" "$place"; then
        mkdir -p "${keep[$i]}"
        mount --no-canonicalize --bind "/proc/self/fd/${kept[$i]}" "${keep[$i]}"
      fi
    done
  done
  exec {folder}<&-
  for fd in "${kept[@]}"; do
    exec {fd}<&-
  done
  export HX_TEST_PRIVATE_PLACES=$own
  # TMPDIR, where it named a folder below one of these places, names an empty one again.
  if [[ -n ${TMPDIR:-} && ! -d $TMPDIR ]]; then
    mkdir -p -m 0700 "$TMPDIR"
  fi
fi
exec "$@"
'
if ((${#namespaces[@]})); then
  # unshare execs the test in place, so the process, its group and its status stay the test's.
  set -- unshare "${namespaces[@]}" -- bash -c "$setup" test_launcher "$network" "$places" \
    "$(dirname "$0")/.." "$config" "$@"
fi
set -m # the test gets a process group of its own
HX_TEST_RUN=$mark "$@" &
test=$!
trap 'kill -TERM "$test" 2>/dev/null' TERM INT HUP
status=0
wait "$test" || status=$?
# Interrupted by a signal: wait once more for the test's own status.
kill -0 "$test" 2>/dev/null && { wait "$test" || status=$?; }
trap - TERM INT HUP

left() { # the processes of this run still there
  {
    pgrep -g "$test" || true
    grep -lzx "HX_TEST_RUN=$mark" /proc/[0-9]*/environ 2>/dev/null |
      cut -d/ -f3 || true
  } | sort -u
}

pids=$(left)
if [[ -n "$pids" ]]; then
  echo "test_launcher: ending what the test left running: $(echo $pids)" >&2
  kill -TERM $pids 2>/dev/null
  for ((i = 0; i < 50; i++)); do
    pids=$(left)
    [[ -z "$pids" ]] && break
    sleep 0.1
  done
  [[ -n "$pids" ]] && kill -KILL $pids 2>/dev/null
fi
rm -rf "$config"
[[ $places == - ]] || rm -rf "$places"
exit "$status"
