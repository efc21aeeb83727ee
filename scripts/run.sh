#!/usr/bin/env bash
# Builds the program with every helper program it starts (target tvx_programs) and runs it.
#
#   bash scripts/run.sh [--remote-host] [PROGRAM OPTIONS...]
#   bash scripts/run.sh --stop
#
# With no gateway given (no --gateway among the options, no server address in this machine's
# settings) the program runs at the local stand-in of the servers (tools/devserver): the command
# starts the stand-in and the root service, writes the machine settings that point the program at
# them, and starts the customer module (with --remote-host: registers this computer with the
# stand-in's test company through the configurator and starts the remote host) as the user who
# ran it. Only the packages, the root service, the configurator and root's files need root: where
# that user is not root, sudo runs them. Everything it makes lives below /tmp/tavolux-run-<uid>,
# which it names when it starts; `--stop` ends what it started and removes that folder.
# `bash scripts/supporter.sh` plays the supporter for a session with it.
#
# With --gateway HOST (or a server address set on this machine) the program runs at that server and
# nothing local is written. The options go to the program either way.
#
# HX_RUN_BUILD names the build folder (default build/release, configured here in Release).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
source scripts/run-peer.sh

uid=$(id -u)
user=$(id -un)
run=/tmp/tavolux-run-$uid
build=${HX_RUN_BUILD:-build/release}
[[ $build == /* ]] || build=$top/$build
program=$build/applications/client/tvx_client
peer=$build/applications/client/testpeer

say() { echo "run.sh: $*"; }
fail() { echo "run.sh: $*" >&2; exit 1; }
as_root() { if [[ $uid -eq 0 ]]; then "$@"; else sudo "$@"; fi; }

# A process that has ended counts as gone before its parent (maybe init) has reaped it.
alive() { # pid
  local state
  state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1) || return 1
  [[ -n $state && $state != Z ]]
}

stop() {
  [[ -d "$run" ]] || { say "nothing runs: $run does not exist"; return 0; }
  local pid i started
  # The program this run started, whatever build folder this call names.
  started=$(cat "$run/program" 2>/dev/null || echo "$program")
  # The root service's pid file lies in root's folder: read as root.
  for file in "$run/user/program.pid" "$run/root/service.pid"; do
    pid=$(as_root cat "$file" 2>/dev/null || true)
    [[ $pid =~ ^[0-9]+$ ]] || continue
    [[ "$(as_root readlink "/proc/$pid/exe" 2>/dev/null || true)" == "$started" ]] || continue
    as_root kill -TERM "$pid" 2>/dev/null || true
    for ((i = 0; i < 300; i++)); do
      alive "$pid" || break
      sleep 0.1
    done
    alive "$pid" && as_root kill -KILL "$pid" 2>/dev/null || true
  done
  if [[ -f "$run/stand-in/devserver.pid" ]]; then
    DEVSERVER_DIR=$run/stand-in bash scripts/devserver.sh stop >/dev/null
  fi
  as_root rm -rf --one-file-system "$run"
  say "stopped; $run is removed"
}

remote_host=0
gateway_given=0
options=()
for argument in "$@"; do
  case $argument in
    --stop) [[ $# -eq 1 ]] || fail "--stop takes nothing beside it"; stop; exit 0 ;;
    --remote-host) remote_host=1 ;;
    *) [[ $argument == --gateway ]] && gateway_given=1; options+=("$argument") ;;
  esac
done

bash scripts/install-deps.sh
# The tests' folder (scripts/test.sh) builds the test peer too, which the supporter's side needs.
if [[ -z ${HX_RUN_BUILD:-} ]] && ! grep -qs '^HX_BUILD_TESTS:BOOL=ON' build/release/CMakeCache.txt; then
  cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DHX_BUILD_TESTS=ON -DHX_BUILD_BENCH=OFF >/dev/null
fi
[[ -f "$build/build.ninja" ]] || fail "$build is no configured build folder"
targets=(tvx_programs)
[[ $remote_host -eq 0 ]] || targets+=(testpeer)
if [[ -w $build ]]; then
  cmake --build "$build" -j "$(nproc)" --target "${targets[@]}"
else
  say "$build is another user's: its programs run as they are built"
fi

privilege=()
[[ $remote_host -eq 0 ]] || privilege=(--startPrivilege 2)

# A server address the program stored itself, its default one, is no choice of this machine's.
machine_settings=${HX_SHARED_DATA_DIR:-/var/lib/}/Tavolux/vorna.ini
if [[ $gateway_given -eq 1 ]] \
  || grep -s '^ServerAddress=.' "$machine_settings" | grep -qv '^ServerAddress=https://gate1.tavolux.net:443/$'; then
  exec "$program" "${privilege[@]}" "${options[@]}"
fi

# ---- the embedded default: the program at the local stand-in ----

say "everything of this run lives below $run; 'bash scripts/run.sh --stop' ends it and removes it"
# The top folder is root's, so that the root service's folders below it are no one else's.
as_root bash -s "$run" "$uid" "$program" <<'EOF'
set -euo pipefail
run=$1 uid=$2 program=$3
if [[ -e $run || -L $run ]]; then
  [[ -d $run && ! -L $run && $(stat -c %u "$run") -eq 0 ]] || { echo "run.sh: $run is not a folder of root's" >&2; exit 1; }
else
  mkdir -m 0755 "$run"
fi
install -d -m 0755 "$run/machine" "$run/machine/Tavolux" "$run/run" "$run/run/Tavolux" "$run/keys"
install -d -m 0700 "$run/root"
install -d -m 0700 -o "$uid" "$run/user" "$run/stand-in" "$run/supporter"
printf '%s\n' "$program" >"$run/program"
EOF

# Without a runtime folder (su, sudo, a container) Qt and the program would make their own below
# /tmp (runtime-<user>, tvx-runtime-<uid>) and leave them: every process of the run started as the
# user gets one below the run's, which --stop removes.
if [[ -z ${XDG_RUNTIME_DIR:-} ]]; then
  install -d -m 0700 "$run/user/runtime"
  export XDG_RUNTIME_DIR=$run/user/runtime
fi

# The stand-in on free ports of 127.0.0.1 but the program's fixed JSON-RPC and alive-check ports.
export DEVSERVER_DIR=$run/stand-in
if ! bash scripts/devserver.sh status >/dev/null 2>&1; then
  DEVSERVER_HOST=127.0.0.1 DEVSERVER_SSH_PORT=0 DEVSERVER_RPC_PORT=8123 DEVSERVER_WEB_PORT=8080 \
    DEVSERVER_HTTP_PORT=0 DEVSERVER_HTTPS_PORT=0 DEVSERVER_RELAY_PORT=0 bash scripts/devserver.sh start >/dev/null \
    || fail "the local stand-in did not start (above)"
fi
peer_read_stand_in "$run"
say "the local stand-in runs, gateway at $STAND_IN_DEVSERVER_HOST:$STAND_IN_DEVSERVER_SSH_PORT"

# The machine's settings name the stand-in and the gateway's files: the host key and the CA for
# everybody, the client key as root's own copy; the user's copy is named in the user's settings.
# ssh meets the gateway on a local port too, through the HTTP tunnel.
host_key=$(cut -d' ' -f2- "$STAND_IN_DEVSERVER_KNOWN_HOSTS")
as_root bash -s "$run" "$STAND_IN_DEVSERVER_SSH_KEY" "$STAND_IN_DEVSERVER_CA" \
  "[$STAND_IN_DEVSERVER_HOST]:$STAND_IN_DEVSERVER_SSH_PORT,[127.0.0.1]:* $host_key" \
  "https://$STAND_IN_DEVSERVER_SSH_USER@$STAND_IN_DEVSERVER_HOST:$STAND_IN_DEVSERVER_SSH_PORT/" <<'EOF'
set -euo pipefail
run=$1 key=$2 ca=$3 known=$4 server=$5
install -m 0600 "$key" "$run/root/client_key"
install -m 0644 "$ca" "$run/keys/ca.pem"
printf '%s\n' "$known" >"$run/keys/known_hosts.new"
chmod 0644 "$run/keys/known_hosts.new"
mv "$run/keys/known_hosts.new" "$run/keys/known_hosts"
printf '[General]\nServerAddress=%s\ngatewayClientKeyFile=%s\ngatewayHostKeyFile=%s\ngatewayTunnelCAFile=%s\n' \
  "$server" "$run/root/client_key" "$run/keys/known_hosts" "$run/keys/ca.pem" >"$run/machine/Tavolux/vorna.ini.new"
chmod 0644 "$run/machine/Tavolux/vorna.ini.new"
mv "$run/machine/Tavolux/vorna.ini.new" "$run/machine/Tavolux/vorna.ini"
EOF
mkdir -p "$run/user/config/Tavolux" "$run/user/data" "$run/user/cache" "$run/user/logs"
if [[ $uid -ne 0 ]]; then
  install -m 0600 "$STAND_IN_DEVSERVER_SSH_KEY" "$run/user/client_key"
  printf '[General]\ngatewayClientKeyFile=%s\n' "$run/user/client_key" >"$run/user/config/Tavolux/tavolux client.ini"
  chmod 0600 "$run/user/config/Tavolux/tavolux client.ini"
fi

as_root install -d -m 0700 "$run/root/runtime"
root_environment=(HX_RUNTIME_DIR="$run/run" HX_SHARED_DATA_DIR="$run/machine" HX_CONSOLE_UID="$uid"
  HOME="$run/root" XDG_CONFIG_HOME="$run/root/config" XDG_DATA_HOME="$run/root/data" XDG_CACHE_HOME="$run/root/cache"
  XDG_RUNTIME_DIR="$run/root/runtime")

if [[ $remote_host -eq 1 && ! -f "$run/user/passwords" ]]; then
  # The stand-in's test company, made by its supporter as the supporter's program makes it.
  password=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["accounts"][0]["password"])' \
    "$STAND_IN_DEVSERVER_ACCOUNTS_FILE")
  peer_start "$run" "$peer" || fail "the supporter's side did not start"
  made=$(peer_call "company-make $(peer_encode supporter@devserver.test) $(peer_encode "$password")")
  peer_stop
  [[ $made == "ok "* ]] || fail "the stand-in's test company was not made: $made"
  read -r _ account name <<<"$made"
  printf '%s %s\n' "$(peer_decode "$account")" "$(peer_decode "$name")" >"$run/stand-in/company"
  number=$(peer_decode "$name")
  number=${number#*~}
  settings_password=$(python3 -c 'import secrets; print(secrets.token_urlsafe(9))')
  access_password=$(python3 -c 'import secrets; print(secrets.token_urlsafe(9))')
  say "registering this computer with the stand-in's test company $number"
  printf '%s\n%s\n' "$settings_password" "$access_password" | as_root env "${root_environment[@]}" "$program" \
    --StartMode AsRemoteHostConfigurator --setSettingsDialogPassword - --setAccessPassword - \
    --enableUsePasswordForSettingsDialog --registerAtCompanyAccount "$number" \
    --enableLog 2 32 --sessionLogPath "$run/root/logs" >/dev/null || fail "the configurator failed (above)"
  (umask 077 && printf 'settings password: %s\naccess password: %s\n' "$settings_password" "$access_password" \
    >"$run/user/passwords")
  say "the remote host's passwords are in $run/user/passwords"
fi

# The root service, unless this run's runs already.
as_root bash -s "$run" "$program" "${root_environment[@]}" <<'EOF'
set -euo pipefail
run=$1 program=$2
shift 2
if [[ -S $run/run/Tavolux/service.sock && -f $run/root/service.pid ]] \
  && [[ "$(readlink "/proc/$(cat "$run/root/service.pid")/exe" 2>/dev/null)" == "$program" ]]; then
  exit 0
fi
rm -f "$run/run/Tavolux/service.sock"
env -u DISPLAY -u QT_QPA_PLATFORM "$@" setsid "$program" --startPrivilege 0 --enableLog 2 32 \
  --sessionLogPath "$run/root/logs" >"$run/root/service.out" 2>&1 </dev/null &
echo $! >"$run/root/service.pid"
for ((i = 0; i < 600; i++)); do
  [[ -S $run/run/Tavolux/service.sock ]] && exit 0
  kill -0 "$(cat "$run/root/service.pid")" 2>/dev/null || break
  sleep 0.1
done
echo "run.sh: the root service did not come up; $run/root/service.out says:" >&2
cat "$run/root/service.out" >&2
exit 1
EOF
say "the root service runs (pid $(as_root cat "$run/root/service.pid"))"

# Where no login manager runs (a container; systemd not booted, though its folders may be there), a
# process outside a login has no session the program could find its user in: root may open one for
# this process and what it starts, as a login would.
if [[ $uid -eq 0 && ! (-d /run/systemd/system && -d /run/systemd/seats) ]] \
  && [[ "$(cat /proc/self/sessionid 2>/dev/null)" == 4294967295 ]]; then
  echo "$uid" >/proc/self/loginuid 2>/dev/null || true
fi

if [[ $remote_host -eq 1 ]]; then
  say "starting the remote host; 'bash scripts/supporter.sh --remote-host' asks it for access"
else
  say "starting the customer module; 'bash scripts/supporter.sh' opens a session to join"
fi
echo $$ >"$run/user/program.pid"
exec env HX_RUNTIME_DIR="$run/run" HX_SHARED_DATA_DIR="$run/machine" XDG_CONFIG_HOME="$run/user/config" \
  XDG_DATA_HOME="$run/user/data" XDG_CACHE_HOME="$run/user/cache" "$program" "${privilege[@]}" \
  --enableLog 2 32 --sessionLogPath "$run/user/logs" "${options[@]}"
