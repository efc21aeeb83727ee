# The supporter's side at the local stand-in for scripts/run.sh and scripts/supporter.sh, sourced by
# them: the test peer (tools/testpeer) with a domain model of its own, reached through a SOCKS5
# forward of the stand-in's gateway, driven line by line (tools/testpeer/LineProtocol.h). Its folders,
# its runtime folder too, lie below the run folder, apart from the program's.
#
#   peer_start RUN_FOLDER PEER_BINARY   the forward, the peer and its model; fails with a line
#   peer_call WORDS...                  one command, its reply line on standard output
#   peer_stop                           the model, the peer and the forward ended
#   peer_encode TEXT / peer_decode WORD the protocol's percent form
#   stand_in_field KEY FIELD            a field of the stand-in store's entry KEY, as JSON text

peer_encode() {
  local LC_ALL=C text=$1 out= c i
  for ((i = 0; i < ${#text}; i++)); do
    c=${text:i:1}
    case $c in
      [A-Za-z0-9._~/:@-]) out+=$c ;;
      *) printf -v c '%%%02X' "'$c"; out+=$c ;;
    esac
  done
  printf '%s' "$out"
}

peer_decode() {
  local word=${1//\\/%5C}
  printf '%b' "${word//%/\\x}"
}

# The stand-in's settings (devserver.env) into STAND_IN_*.
peer_read_stand_in() { # run folder
  local line
  while IFS= read -r line; do
    case $line in
      DEVSERVER_*=*) printf -v "STAND_IN_${line%%=*}" '%s' "${line#*=}" ;;
    esac
  done <"$1/stand-in/devserver.env"
}

peer_start() { # run folder, peer binary
  local run=$1 binary=$2 own=$1/supporter port line
  peer_read_stand_in "$run"
  if ! mkdir -p "$own/machine" "$own/config" "$own/data" "$own/run" "$own/runtime" || ! chmod 700 "$own" "$own/runtime"; then
    echo "the supporter's folder $own cannot be made" >&2
    return 1
  fi
  port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  ssh -N -D "127.0.0.1:$port" -i "$STAND_IN_DEVSERVER_SSH_KEY" -p "$STAND_IN_DEVSERVER_SSH_PORT" \
    -o BatchMode=yes -o StrictHostKeyChecking=yes -o "UserKnownHostsFile=$STAND_IN_DEVSERVER_KNOWN_HOSTS" \
    -o ExitOnForwardFailure=yes "$STAND_IN_DEVSERVER_SSH_USER@$STAND_IN_DEVSERVER_HOST" \
    </dev/null 2>>"$own/forward.log" &
  PEER_FORWARD=$!
  local i
  for ((i = 0; i < 200; i++)); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
    kill -0 "$PEER_FORWARD" 2>/dev/null || { echo "the gateway's forward ended; see $own/forward.log" >&2; return 1; }
    sleep 0.1
  done
  coproc PEER { exec env -u DISPLAY HX_SHARED_DATA_DIR="$own/machine" HX_RUNTIME_DIR="$own/run" \
    XDG_CONFIG_HOME="$own/config" XDG_DATA_HOME="$own/data" XDG_RUNTIME_DIR="$own/runtime" \
    QT_QPA_PLATFORM=offscreen "$binary" --alone 2>>"$own/peer.log"; }
  IFS= read -r -t 60 line <&"${PEER[0]}" || true
  [[ $line == alone ]] || { echo "the test peer did not start: $line; see $own/peer.log" >&2; return 1; }
  # Its computer is not the program's, which runs on this host too.
  peer_call "computer-name $(peer_encode "Supporter-PC")" >/dev/null
  line=$(peer_call "model-start $port $(peer_encode "$STAND_IN_DEVSERVER_RPC")")
  [[ $line == ok* ]] || { echo "the supporter's model did not start: $line" >&2; return 1; }
}

peer_call() {
  local reply
  printf '%s\n' "$*" >&"${PEER[1]}"
  IFS= read -r reply <&"${PEER[0]}" || reply="error 0 the test peer ended"
  printf '%s\n' "$reply"
}

peer_stop() {
  if [[ -n ${PEER_PID:-} ]]; then
    peer_call model-stop >/dev/null || true
    exec {PEER[1]}>&- 2>/dev/null || true
    wait "$PEER_PID" 2>/dev/null || true
  fi
  if [[ -n ${PEER_FORWARD:-} ]]; then
    kill "$PEER_FORWARD" 2>/dev/null || true
    wait "$PEER_FORWARD" 2>/dev/null || true
  fi
  PEER_FORWARD=
}

stand_in_field() { # key, field
  python3 - "$STAND_IN_DEVSERVER_RPC" "$1" "$2" <<'EOF'
import json, socket, sys
host, port = sys.argv[1].rsplit(":", 1)
s = socket.create_connection((host, int(port)), timeout=10)
s.sendall((json.dumps({"method": "server/kvs::get", "params": [sys.argv[2]], "id": ["run", 1]}) + "\n").encode())
data = b""
while b"\n" not in data:
    chunk = s.recv(65536)
    if not chunk:
        break
    data += chunk
reply = json.loads(data.split(b"\n")[0])
for name, value in (reply.get("result") or [[]])[0]:
    if name == sys.argv[3]:
        print(value if isinstance(value, str) else json.dumps(value))
EOF
}
