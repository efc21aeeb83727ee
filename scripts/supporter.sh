#!/usr/bin/env bash
# Plays the supporter for the program that `bash scripts/run.sh` runs at the local stand-in: the test
# peer (tools/testpeer) as the supporter's program, a real VNC viewer (xtigervncviewer) as his view.
#
#   bash scripts/supporter.sh                opens a session at the stand-in and prints its ID
#   bash scripts/supporter.sh --remote-host  asks the remote host that run.sh registered for access
#
# Once the person has answered "Ja", the viewer opens on the person's display ($DISPLAY, in its
# lower right quarter), the supporter writes a chat line and prints the person's lines as they come;
# a typed line and Return sends one, an empty line (Return alone) ends the session.
# HX_RUN_BUILD names the build folder, as for scripts/run.sh.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
source scripts/run-peer.sh

run=/tmp/tavolux-run-$(id -u)
build=${HX_RUN_BUILD:-build/release}
[[ $build == /* ]] || build=$top/$build
own=$run/supporter
cSupporterName=Rita
cFirstLine="Guten Tag, hier ist Rita vom Support. Ich sehe jetzt Ihren Bildschirm."

say() { echo "supporter.sh: $*"; }
fail() { echo "supporter.sh: $*" >&2; exit 1; }

remote_host=0
case "${1:-}" in
  "") ;;
  --remote-host) remote_host=1 ;;
  *) fail "usage: bash scripts/supporter.sh [--remote-host]" ;;
esac
[[ -f $run/stand-in/devserver.env ]] || fail "no stand-in runs: start 'bash scripts/run.sh' first"
[[ -n ${DISPLAY:-} ]] || fail "no display for the viewer: DISPLAY is not set"
if [[ -w $build ]]; then
  cmake --build "$build" --target testpeer >/dev/null || fail "the test peer did not build in $build"
fi

viewer=
session=
finish() {
  [[ -z $viewer ]] || kill "$viewer" 2>/dev/null || true
  peer_stop
  # The folder is the run's (root's run folder holds it): only what this supporter wrote goes.
  find "$own" -mindepth 1 -delete 2>/dev/null || true
}
trap finish EXIT

# The words of an "ok" reply, decoded, into REPLY_WORDS; false for any other reply.
ok_words() { # command...
  local reply word
  reply=$(peer_call "$@")
  REPLY_WORDS=()
  [[ $reply == ok || $reply == "ok "* ]] || { LAST_REPLY=$reply; return 1; }
  for word in ${reply#ok}; do
    REPLY_WORDS+=("$(peer_decode "$word")")
  done
}
must() { # what, command...
  local what=$1
  shift
  ok_words "$@" || fail "$what failed: $LAST_REPLY"
}
json_list() { printf '[["%s"]]' "$1"; }

peer_start "$run" "$build/applications/client/testpeer" || fail "the supporter's side did not start"

if [[ -f $run/stand-in/company ]]; then
  read -r account name <"$run/stand-in/company"
else
  password=$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["accounts"][0]["password"])' \
    "$STAND_IN_DEVSERVER_ACCOUNTS_FILE")
  must "the test company" "company-make $(peer_encode supporter@devserver.test) $(peer_encode "$password")"
  account=${REPLY_WORDS[0]} name=${REPLY_WORDS[1]}
  printf '%s %s\n' "$account" "$name" >"$run/stand-in/company"
fi
must "the supporter's publication" "supporter-publish $(peer_encode "$account") $(peer_encode "$name")"
supporter=${REPLY_WORDS[0]}

if [[ $remote_host -eq 0 ]]; then
  must "the session" "request-with-session 1"
  request=${REPLY_WORDS[0]} session=${REPLY_WORDS[1]}
  must "the session's ID" "session-id $(peer_encode "$session")"
  say "session ID: ${REPLY_WORDS[0]}"
  say "enter it in the program's field, press \"Starten\" and answer \"Ja\""
else
  # The remote host's user, as the computer's entry in the company's list describes it.
  user=$(python3 - "$STAND_IN_DEVSERVER_RPC" "AssignedComputers~${account#*~}" <<'EOF'
import json, re, socket, sys
def entry(key):
    host, port = sys.argv[1].rsplit(":", 1)
    s = socket.create_connection((host, int(port)), timeout=10)
    s.sendall((json.dumps({"method": "server/kvs::get", "params": [key], "id": ["run", 1]}) + "\n").encode())
    data = b""
    while b"\n" not in data:
        chunk = s.recv(65536)
        if not chunk:
            break
        data += chunk
    return data.split(b"\n")[0].decode()
for computer in dict.fromkeys(re.findall(r'Computer~[^\\"]+', entry(sys.argv[2]))):
    found = re.search(r'\\"([^\\"]+/LoggedOnUser~[^\\"]+)\\"', entry(computer))
    if found:
        print(found.group(1))
        break
EOF
)
  [[ -n $user ]] || fail "no remote host is registered with the test company: start 'bash scripts/run.sh --remote-host' first"
  # The question stays 30 s on the person's screen: the supporter's call waits longer than that.
  must "the answer's wait" "rpc-timeout 45000"
  must "the access question" "send $(peer_encode "$user") askForAllowRemoteHostAccess $(peer_encode "$(json_list "$supporter")")"
  ticket=${REPLY_WORDS[0]}
  say "asked the remote host for access: answer \"Ja\" on its screen"
  answer=$(peer_call "answer $ticket")
  case $answer in
    ok*) ;;
    "error 100540"*) fail "the person refused the access" ;;
    "error 100001"*) fail "the person did not answer within 30 s" ;;
    *) fail "no access: $answer" ;;
  esac
  must "the calls' wait" "rpc-timeout 15000"
  must "the session" "request-for-remote-host"
  request=${REPLY_WORDS[0]} session=${REPLY_WORDS[1]}
  must "the remote host's joining" "call $(peer_encode "$user") joinInquiry $(peer_encode "$(json_list "$request")")"
  must "the screen's presentation" "call $(peer_encode "$session") startPresentScreen $(peer_encode "$(json_list "$user")")"
  must "the control" "call $(peer_encode "$session") startControlingPresenter $(peer_encode "$(json_list "$supporter")")"
fi

# The person's screen, once presented: the gateway's forward of its VNC server.
for ((i = 0; i < 600; i++)); do
  ok_words "session-screen $(peer_encode "$session")" && [[ ${#REPLY_WORDS[@]} -eq 3 ]] && break
  REPLY_WORDS=()
  sleep 1
done
[[ ${#REPLY_WORDS[@]} -eq 3 ]] || fail "the person's screen was not presented within 10 minutes"
mkdir -p "$own/viewer"
chmod 700 "$own/viewer"
printf '%s\n' "${REPLY_WORDS[2]}" | vncpasswd -f >"$own/viewer/passwd"
chmod 600 "$own/viewer/passwd"
read -r width height < <(xwininfo -root | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w, h }')
# Lossless: on this machine's own loopback the bytes cost nothing, and the person's screen is
# shown as it is, letter for letter.
HOME=$own/viewer xtigervncviewer -passwd "$own/viewer/passwd" -Shared=1 -RemoteResize=0 -ReconnectOnError=0 \
  -AlertOnFatalError=0 -NoJPEG=1 -geometry "$((width / 2))x$((height / 2))+$((width / 2))+$((height / 2))" \
  "${REPLY_WORDS[0]}::${REPLY_WORDS[1]}" >"$own/viewer/viewer.log" 2>&1 &
viewer=$!
say "the viewer shows the person's screen"

chat=$(stand_in_field "$request" AssignedChat)
[[ -n $chat ]] || fail "the session has no chat"
post() { must "the chat line" "chat-post $(peer_encode "$chat") $cSupporterName $(peer_encode "$supporter") $(peer_encode "$1")"; }
post "$cFirstLine"
echo "$cSupporterName: $cFirstLine"
say "type a line and Return to send it; Return alone ends the session"

unescaped() {
  local text=$1
  text=${text//&lt;/<} text=${text//&gt;/>} text=${text//&quot;/\"} text=${text//&apos;/\'}
  printf '%s' "${text//&amp;/"&"}"
}
shown=0
while :; do
  if ok_words "session-chat-texts $(peer_encode "$session")"; then
    for ((k = shown; k + 1 < ${#REPLY_WORDS[@]}; k += 2)); do
      [[ ${REPLY_WORDS[k]} == "$cSupporterName" ]] || echo "${REPLY_WORDS[k]}: $(unescaped "${REPLY_WORDS[k + 1]}")"
    done
    shown=$k
  fi
  if IFS= read -r -t 1 line; then
    [[ -n $line ]] || break
    post "$line"
  elif [[ $? -le 128 ]]; then
    break
  fi
done

must "the session's end" "session-close-begin $(peer_encode "$session")"
ok_words "session-close-answer $(peer_encode "$session")" || true
say "the session is ended"
