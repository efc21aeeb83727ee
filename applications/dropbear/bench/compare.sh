#!/usr/bin/env bash
# Our SFTP server child beside OpenSSH's sshd (both serving through OpenSSH's sftp-server) on
# loopback, read by one client, OpenSSH's sftp: a large file fetched and sent (MB/s), a session's
# start to its end (connect, key exchange, login, quit: ms), and small files fetched one after the
# other in one session (ms a file: that session's time less a session's start to end). Each row runs REPEATS times, the two servers one after the
# other within a repeat; the medians are printed, with the ciphers each server agreed on.
#
# usage: compare.sh DROPBEAR [MEGABYTES [SMALL_FILES [REPEATS]]]
# Needs openssh-client, openssh-server and openssh-sftp-server (scripts/install-deps.sh).
set -euo pipefail
dropbear=$1
megabytes=${2:-300}
small=${3:-300}
repeats=${4:-3}
run=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$run"
}
trap cleanup EXIT
fail() { echo "$*" >&2; exit 1; }
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
wait_port() {
  local end=$((SECONDS + 30))
  while ((SECONDS < end)); do (exec 5<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return 0; sleep 0.05; done
  return 1
}
now_ms() { echo $(($(date +%s%N) / 1000000)); }
user=$(id -un)

head -c "$((megabytes << 20))" /dev/urandom > "$run/large.bin"
mkdir "$run/small" "$run/fetched"
for ((i = 0; i < small; i++)); do echo "file $i" > "$run/small/$i.txt"; done

# Ours: a one-time password through an askpass program, as the program's supporter gets it.
port_ours=$(free_port)
ssh-keygen -q -t rsa -b 3072 -m PEM -N '' -f "$run/ours_key"
printf '#!/bin/sh\necho bench-once\n' > "$run/askpass"
chmod 700 "$run/askpass"
DROPBEAR_PASSWORD=bench-once "$dropbear" -r "$run/ours_key" -p "127.0.0.1:$port_ours" -F 2> "$run/ours.log" &
pids+=($!)

# The reference: sshd as this user, on a key of its own.
port_ref=$(free_port)
ssh-keygen -q -t rsa -b 3072 -N '' -f "$run/sshd_host"
ssh-keygen -q -t ed25519 -N '' -f "$run/client_key"
cp "$run/client_key.pub" "$run/authorized_keys"
cat > "$run/sshd_config" << EOF
Port $port_ref
ListenAddress 127.0.0.1
HostKey $run/sshd_host
AuthorizedKeysFile $run/authorized_keys
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin yes
UsePAM no
StrictModes no
PidFile none
Subsystem sftp /usr/lib/openssh/sftp-server
EOF
mkdir -p /run/sshd 2> /dev/null || true
/usr/sbin/sshd -D -e -f "$run/sshd_config" 2> "$run/sshd.log" &
pids+=($!)
wait_port "$port_ours" || fail "our server did not listen: $(cat "$run/ours.log")"
wait_port "$port_ref" || fail "sshd did not listen: $(cat "$run/sshd.log")"

common=(-F /dev/null -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o LogLevel=ERROR)
session() { # server commands-file [extra options]
  local server=$1 commands=$2
  shift 2
  if [ "$server" = ours ]; then
    SSH_ASKPASS="$run/askpass" SSH_ASKPASS_REQUIRE=force sftp "${common[@]}" -o PubkeyAuthentication=no \
      -P "$port_ours" "$@" "$user@127.0.0.1" < "$commands"
  else
    sftp "${common[@]}" -i "$run/client_key" -P "$port_ref" "$@" "$user@127.0.0.1" < "$commands"
  fi
}
timed() { # server commands-file: ms
  local start
  start=$(now_ms)
  session "$1" "$2" > /dev/null 2> "$run/client.log" || fail "$1: $(cat "$run/client.log")"
  echo $(($(now_ms) - start))
}

echo "get $run/large.bin $run/fetched/large.bin" > "$run/get"
echo "put $run/large.bin $run/fetched/sent.bin" > "$run/put"
echo "quit" > "$run/quit"
{
  echo "lcd $run/fetched"
  for ((i = 0; i < small; i++)); do echo "get $run/small/$i.txt"; done
} > "$run/small_get"

declare -A results
for ((r = 0; r < repeats; r++)); do
  for server in ours ref; do
    results[$server,get]+="$(timed "$server" "$run/get") "
    cmp -s "$run/large.bin" "$run/fetched/large.bin" || fail "$server: the fetched file differs"
    results[$server,put]+="$(timed "$server" "$run/put") "
    cmp -s "$run/large.bin" "$run/fetched/sent.bin" || fail "$server: the sent file differs"
    results[$server,quit]+="$(timed "$server" "$run/quit") "
    results[$server,small]+="$(timed "$server" "$run/small_get") "
    [ "$(find "$run/fetched" -name '*.txt' | wc -l)" -eq "$small" ] || fail "$server: small files missing"
    rm -f "$run/fetched/"*
  done
done

median() { tr ' ' '\n' | sed '/^$/d' | sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
cipher() { session "$1" "$run/quit" -v 2>&1 | sed -n 's/.*kex: server->client cipher: \([^ ]*\).*/\1/p' | head -n1; }
echo "$megabytes MiB, $small small files, $repeats repeats, medians; OpenSSH $(ssh -V 2>&1 | cut -d, -f1)"
echo "| server | cipher | fetch MB/s | send MB/s | session start to end, ms | small file fetched, ms |"
echo "|---|---|---|---|---|---|"
for server in ours ref; do
  get=$(echo "${results[$server,get]}" | median)
  put=$(echo "${results[$server,put]}" | median)
  quit=$(echo "${results[$server,quit]}" | median)
  each=$(echo "${results[$server,small]}" | median)
  name=$([ "$server" = ours ] && echo "ours" || echo "sshd")
  awk -v n="$name" -v c="$(cipher "$server")" -v mb="$megabytes" -v g="$get" -v p="$put" -v q="$quit" -v s="$each" \
    -v k="$small" 'BEGIN { printf "| %s | %s | %.0f | %.0f | %d | %.2f |\n", n, c, mb * 1.048576 / (g / 1000),
      mb * 1.048576 / (p / 1000), q, (s - q) / k }'
done
echo "every measurement, ms: fetch; send; session start to end; the session of the small files"
for server in ours ref; do
  echo "$server: ${results[$server,get]}; ${results[$server,put]}; ${results[$server,quit]}; ${results[$server,small]}"
done
