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
# hx::test::CrossProcessLock, keyed by the namespace, finds no one else there. HX_TEST_OWN_NETWORK=0
# turns this off.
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
if [[ ${HX_TEST_OWN_NETWORK:-1} == 1 && $(id -u) -eq 0 ]] && unshare --net true 2>/dev/null; then
  # unshare execs the test in place, so the process, its group and its status stay the test's.
  set -- unshare --net -- bash -c 'ip link set lo up && exec "$@"' test_launcher "$@"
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
exit "$status"
