#!/usr/bin/env bash
# The real program opens packages while an IDE runs, as a file manager or a terminal does, each driven by
# its own script offscreen:
# - a package opened while a project holds an unsaved edit opens at once in a process of its own; its
#   output stays in its window with the finished line until the window is closed (keys), and its end
#   leaves the IDE, its edit and its File > New Project... as they were;
# - while one package runs, another opens beside it, and a second start of the running one brings its
#   (minimized) window back instead of doing nothing;
# - closing a package's window while its program waits on a mail server that never answers ends the
#   process at once, leaving no unpacked folder;
# - SIGTERM or SIGHUP ends a waiting package's process; no package leaves its instance socket behind.
#   packages_from_outside.sh IDE_BINARY MAKE_TEST_PACKAGE
set -euo pipefail
ide=$1
make_package=$2
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/home" "$work/tmp" "$work/data/Tolvarine IDE" "$work/Demo.tolvarine" "$work/Counter" "$work/Ask" "$work/Mail"
printf 'Print "demo"\n' >"$work/Demo.tolvarine/Main.code"
printf 'For i = 1 To 3\n    Print "Count " + i\nNext\n' >"$work/Counter/Main.code"
printf 'Var n As String = Console.ReadLine("Name?")\nPrint "Hello " + n\n' >"$work/Ask/Main.code"
printf 'Print "fetching"\nVar m As Array = Email.Fetch(3)\nPrint "fetched"\n' >"$work/Mail/Main.code"
for app in Counter Ask Mail; do "$make_package" "$work/$app" "$work/$app.tApp" "$app"; done

export HOME=$work/home XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/home/config TMPDIR=$work/tmp \
  TOLVARINE_INSTANCE=$work/ide.socket QT_QPA_PLATFORM=offscreen
fail() { echo "$1"; for log in "$work"/*.log; do echo "--- $log"; cat "$log"; done; exit 1; }
# Waits (at most a minute) until the file holds the text.
await() { for _ in $(seq 300); do grep -qF -- "$2" "$1" 2>/dev/null && return 0; sleep 0.2; done; fail "waited in vain for \"$2\" in $1"; }

# The IDE, with an unsaved edit; it waits for the package's end before it looks again.
cat >"$work/ide-script" <<SCRIPT
wait-window
type // an unsaved edit\n
wait-path $work/counter-ended
expect-editor // an unsaved edit
expect-no-top-level tolvarine::RuntimeWindow
press Ctrl+Shift+N
wait-top-level tolvarine::WelcomeWindow
expect-no-top-level tolvarine::RuntimeWindow
wait-path $work/all-ended
expect-editor // an unsaved edit
quit
SCRIPT
TOLVARINE_TEST_SCRIPT=$work/ide-script timeout 300 "$ide" "$work/Demo.tolvarine" >"$work/ide.log" 2>&1 &
ide_pid=$!
pids+=("$ide_pid")
for _ in $(seq 300); do [ -S "$work/ide.socket" ] && break; sleep 0.2; done
await "$work/ide.log" "> type"

# 1. The package from a terminal: its own window, its output kept until the window is closed.
cat >"$work/counter-script" <<SCRIPT
package-status Program finished
package-console Count 3
package-console --- Program finished
package-press Ctrl+W
SCRIPT
status=0
TOLVARINE_TEST_SCRIPT=$work/counter-script timeout 120 "$ide" "$work/Counter.tApp" >"$work/counter.log" 2>&1 || status=$?
[ "$status" = 0 ] || fail "the package's process ended with status $status"
grep -q '^> package-press Ctrl+W' "$work/counter.log" || fail "the package showed no window of its own, or quit before its output was read"
kill -0 "$ide_pid" 2>/dev/null || fail "the IDE ended with the package"
touch "$work/counter-ended"

# 2. A package that waits; another beside it; the first started again comes back from the minimized state.
cat >"$work/ask-script" <<SCRIPT
package-input
package-minimize
package-raised
package-keys Ann\n
package-console Hello Ann
package-press Ctrl+W
SCRIPT
TOLVARINE_TEST_SCRIPT=$work/ask-script timeout 200 "$ide" "$work/Ask.tApp" >"$work/ask.log" 2>&1 &
ask_pid=$!
pids+=("$ask_pid")
await "$work/ask.log" "> package-raised"
status=0
TOLVARINE_TEST_SCRIPT=$work/counter-script timeout 120 "$ide" "$work/Counter.tApp" >"$work/counter2.log" 2>&1 || status=$?
[ "$status" = 0 ] && grep -q '^> package-press Ctrl+W' "$work/counter2.log" || fail "a second package did not open while one ran"
status=0
TOLVARINE_TEST_SCRIPT=$work/counter-script timeout 60 "$ide" "$work/Ask.tApp" >"$work/ask2.log" 2>&1 || status=$?
[ "$status" = 0 ] || fail "the second start of a running package ended with status $status"
! grep -q '^> ' "$work/ask2.log" || fail "the second start of a running package opened a second copy"
status=0
wait "$ask_pid" || status=$?
[ "$status" = 0 ] || fail "the raised package did not go on to its end (status $status)"

# 3. Closing the window of a program that waits on a silent mail server ends its process at once.
python3 - "$work" <<'PY' &
import socket, sys, threading
# An IMAP server that answers until a message is asked for, and then never again.
work = sys.argv[1]
server = socket.socket()
server.bind(("127.0.0.1", 0))
server.listen(5)
open(work + "/imap.port", "w").write(str(server.getsockname()[1]))
def serve(peer):
    reader = peer.makefile("rb")
    peer.sendall(b"* OK ready\r\n")
    for line in reader:
        words = line.decode().split()
        tag, command = words[0], " ".join(words[1:3]).upper()
        if "FETCH" in command or "STORE" in command:
            open(work + "/imap.silent", "w").write("silent\n")
            continue
        answer = {"SELECT": "* 3 EXISTS\r\n* OK [UIDVALIDITY 1]\r\n", "STATUS": "* STATUS INBOX (MESSAGES 3)\r\n",
                  "UID SEARCH": "* SEARCH 1 2 3\r\n", "CAPABILITY": "* CAPABILITY IMAP4rev1\r\n"}
        extra = next((text for key, text in answer.items() if command.startswith(key)), "")
        peer.sendall((extra + tag + " OK done\r\n").encode())
while True:
    peer, _ = server.accept()
    threading.Thread(target=serve, args=(peer,), daemon=True).start()
PY
pids+=("$!")
for _ in $(seq 100); do [ -s "$work/imap.port" ] && break; sleep 0.1; done
printf '{"smtpHost": "127.0.0.1", "emailFrom": "me@school.test", "imapHost": "127.0.0.1", "imapPort": %s, "imapUser": "u", "imapPassword": "p"}\n' \
  "$(cat "$work/imap.port")" >"$work/data/Tolvarine IDE/AppSettings.json"
cat >"$work/mail-script" <<SCRIPT
package-console fetching
wait-path $work/imap.silent
package-press Ctrl+W
SCRIPT
status=0
TOLVARINE_TEST_SCRIPT=$work/mail-script timeout 200 "$ide" "$work/Mail.tApp" >"$work/mail.log" 2>&1 &
mail_pid=$!
pids+=("$mail_pid")
await "$work/mail.log" "> package-press Ctrl+W"
for _ in $(seq 50); do kill -0 "$mail_pid" 2>/dev/null || break; sleep 0.2; done
kill -0 "$mail_pid" 2>/dev/null && fail "the closed package's process still runs"
wait "$mail_pid" || status=$?
[ "$status" = 0 ] || fail "the closed package's process ended with status $status"
if ls "$work/tmp" | grep -q '^TApp-'; then fail "an unpacked folder was left behind"; fi

# 4. SIGTERM or SIGHUP (a log-out, a closed terminal) ends a waiting package's process, and its unpacked
#    folder and its instance socket go with it. No socket of a package is left by any way out above.
sockets() { find "$work" -maxdepth 1 -name 'ide.socket.app-*' | wc -l; }
[ "$(sockets)" = 0 ] || fail "a package that ended left its instance socket: $(ls "$work")"
for signal in TERM HUP; do
  cat >"$work/signal-script" <<SCRIPT
package-input
wait-path $work/never
SCRIPT
  TOLVARINE_TEST_SCRIPT=$work/signal-script "$ide" "$work/Ask.tApp" >"$work/signal-$signal.log" 2>&1 &
  signal_pid=$!
  pids+=("$signal_pid")
  await "$work/signal-$signal.log" "> wait-path"
  [ "$(sockets)" = 1 ] || fail "the waiting package listens on no instance socket of its own"
  kill -s "$signal" "$signal_pid"
  for _ in $(seq 100); do kill -0 "$signal_pid" 2>/dev/null || break; sleep 0.2; done
  kill -0 "$signal_pid" 2>/dev/null && fail "SIG$signal did not end the package's process"
  wait "$signal_pid" || true
  [ "$(sockets)" = 0 ] || fail "SIG$signal left the package's instance socket"
  if ls "$work/tmp" | grep -q '^TApp-'; then fail "SIG$signal left an unpacked folder"; fi
done

touch "$work/all-ended"
status=0
wait "$ide_pid" || status=$?
[ "$status" = 0 ] || fail "the IDE's script failed (status $status)"
echo ok
