#!/usr/bin/env bash
# Starts the real IDE offscreen on a temporary project whose settings point the assistant at a loopback
# HTTPS server. The provider's own service is never contacted.
#   stream (the default): asks from the chat panel, watches the answer arrive, finds its code in the editor
#   and takes it back with Undo; then an answer whose connection drops inside its code block: it is shown as
#   failed, nothing of it reaches the editor and no repair is asked for.
#   repairs: an answer and three repairs of its code reach the editor of a pupil's 44-line program; the IDE's
#   own correction requests offer no Insert for their numbered excerpts, one Ctrl+Z brings the program back
#   whole, and Insert pressed on an answer's code puts it in again, one Undo step as well.
#   huge: an answer holding one line of 4 MB is shown (cut) without holding up the window, and the Copy of its
#   text puts the whole of it on the clipboard.
#   assistant_end_to_end.sh IDE_BINARY SERVER_BINARY [stream|repairs|huge]
set -euo pipefail
ide=$1
server=$2
scenario=${3:-stream}
work=$(mktemp -d)
exec 3> >("$server" "$work/server" "$scenario" >/dev/null 2>&1)
trap 'exec 3>&-; rm -rf "$work"' EXIT
for _ in $(seq 200); do [ -s "$work/server" ] && [ "$(wc -l < "$work/server")" -ge 2 ] && break; sleep 0.05; done
endpoint=$(sed -n 1p "$work/server")
certificate=$(sed -n 2p "$work/server")
project=$work/Demo.tolvarine
mkdir -p "$project" "$work/home/data/Tolvarine IDE"
cat > "$work/home/data/Tolvarine IDE/AppSettings.json" <<JSON
{"apiKey": "sk-end-to-end", "apiModel": "claude-test", "apiEndpoint": "$endpoint", "apiCertificates": "$certificate"}
JSON
case $scenario in
stream)
  printf '// Greets the user\nPrint "Hello"\n' > "$project/Main.code"
  cat > "$work/script" <<SCRIPT
wait-window
panel chat
ask Count to three
wait-stream
wait-chat End For
expect-editor For i = 1 To 3
type \n
key Ctrl+Z
key Ctrl+Z
expect-editor // Greets the user
expect-file $project/Main.code // Greets the user
ask Check x
wait-chat [ERROR] The network connection was lost.
expect-editor // Greets the user
quit
SCRIPT
  # Two questions, one request each: no repair followed the broken answer, and the notice-free history
  # went along (question, answer, question).
  expected=$(printf '1\n3')
  ;;
repairs)
  { echo "// The pupil's times tables"
    for i in $(seq 2 43); do echo "Print \"$i x 7 = \" + ($i * 7).ToString()"; done
    echo "// End of the tables"; } > "$project/Main.code"
  [ "$(wc -l < "$project/Main.code")" -eq 44 ]
  program=$(sed ':a;N;$!ba;s/\n/\\n/g' "$project/Main.code")
  cat > "$work/script" <<SCRIPT
wait-window
panel chat
ask Make it count to ten
wait-chat Fixed for good
expect-editor // attempt 4
# Messages: 0 the question, then answer and correction request in turn, 7 the last answer.
expect-absent bubble:2@insert
expect-absent bubble:4@insert
expect-absent bubble:6@insert
mouse-click editor
press Ctrl+Z
expect-editor $program
expect-editor-without // attempt
mouse-click bubble:7@insert
expect-editor // attempt 4
mouse-click editor
press Ctrl+Z
expect-editor $program
expect-editor-without // attempt
quit
SCRIPT
  # One question and its three repairs, nothing more: the history grows by an answer and a request each.
  expected=$(printf '1\n3\n5\n7')
  ;;
huge)
  printf 'Print "Hello"\n' > "$project/Main.code"
  # The server's line: its ten digits over and over, 4,000,000 characters.
  set +o pipefail
  { printf 'Start\n'; yes 0123456789 | tr -d '\n' | head -c 4000000; printf '\nEnd'; } > "$work/expected"
  set -o pipefail
  cat > "$work/script" <<SCRIPT
wait-window
panel chat
ask Print a long line
wait-chat \nEnd
mouse-click bubble:1@copyText
expect-clipboard-file $work/expected
quit
SCRIPT
  expected=1
  ;;
*) echo "unknown scenario $scenario"; exit 2 ;;
esac
HOME=$work/home XDG_DATA_HOME=$work/home/data XDG_CONFIG_HOME=$work/home/config TOLVARINE_INSTANCE= \
  TOLVARINE_TEST_SCRIPT=$work/script QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} timeout 60 "$ide" "$project"
[ "$(cat "$work/server.requests")" = "$expected" ] || { echo "requests: $(cat "$work/server.requests")"; exit 1; }
