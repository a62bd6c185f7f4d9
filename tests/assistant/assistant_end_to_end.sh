#!/usr/bin/env bash
# Starts the real IDE offscreen on a temporary project whose settings point the assistant at a loopback
# HTTPS server, asks from the chat panel, watches the answer arrive, finds its code in the editor and
# takes it back with Undo; then an answer whose connection drops inside its code block: it is shown as
# failed, nothing of it reaches the editor and no repair is asked for. The provider's own service is
# never contacted.
#   assistant_end_to_end.sh IDE_BINARY SERVER_BINARY
set -euo pipefail
ide=$1
server=$2
work=$(mktemp -d)
exec 3> >("$server" "$work/server" >/dev/null 2>&1)
trap 'exec 3>&-; rm -rf "$work"' EXIT
for _ in $(seq 200); do [ -s "$work/server" ] && [ "$(wc -l < "$work/server")" -ge 2 ] && break; sleep 0.05; done
endpoint=$(sed -n 1p "$work/server")
certificate=$(sed -n 2p "$work/server")
project=$work/Demo.tolvarine
mkdir -p "$project" "$work/home/data/Tolvarine IDE"
printf '// Greets the user\nPrint "Hello"\n' > "$project/Main.code"
cat > "$work/home/data/Tolvarine IDE/AppSettings.json" <<JSON
{"apiKey": "sk-end-to-end", "apiModel": "claude-test", "apiEndpoint": "$endpoint", "apiCertificates": "$certificate"}
JSON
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
HOME=$work/home XDG_DATA_HOME=$work/home/data XDG_CONFIG_HOME=$work/home/config TOLVARINE_INSTANCE= \
  TOLVARINE_TEST_SCRIPT=$work/script QT_QPA_PLATFORM=offscreen timeout 60 "$ide" "$project"
# Two questions, one request each: no repair followed the broken answer, and the notice-free history
# went along (question, answer, question).
[ "$(cat "$work/server.requests")" = "$(printf '1\n3')" ] || { echo "requests: $(cat "$work/server.requests")"; exit 1; }
