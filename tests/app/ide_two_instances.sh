#!/usr/bin/env bash
# Two IDEs of their own (two instances) on one project: the second save of Main.code never drops the
# first one's edit unseen. In the editor: IDE A reads the file and types; IDE B types and saves; A's save
# then asks: Cancel leaves B's text on disk and A's in its editor, Keep Mine writes A's. In the designer:
# A moves a button (written at once), B adds a label, A's next move asks, and Reload takes B's label
# into A, whose next move keeps it. A stale temporary of a killed save is gone after the project opens.
#   ide_two_instances.sh IDE_BINARY
set -euo pipefail
ide=$1
work=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"' EXIT
export HOME=$work/home XDG_DATA_HOME=$work/home/data XDG_CONFIG_HOME=$work/home/config TOLVARINE_INSTANCE= \
  QT_QPA_PLATFORM=offscreen
project=$work/Shared.tolvarine
mkdir -p "$project" "$HOME"
printf 'Print "start"\n' > "$project/Main.code"
printf 'a whole copy of the program' > "$project/.Main.code.tmp-k1LLed"

# Waits up to 60 s for a file to exist.
await() {
  for _ in $(seq 600); do [ -e "$1" ] && return 0; sleep 0.1; done
  echo "never came: $1" >&2
  exit 1
}

cat > "$work/a.script" <<SCRIPT
wait-window
type Print "from A"\n
screenshot $work/a-ready.png
wait-file $work/b-done done
answer-dialogs Cancel
key Ctrl+S
expect-file $project/Main.code from B
expect-editor from A
answer-dialogs Keep Mine
key Ctrl+S
wait-file $project/Main.code from A
quit
SCRIPT
TOLVARINE_TEST_SCRIPT=$work/a.script timeout 120 "$ide" "$project" 2>"$work/a.log" &
pids+=($!)
a=$!
await "$work/a-ready.png"
[ ! -e "$project/.Main.code.tmp-k1LLed" ] || { echo "the stale temporary stayed" >&2; exit 1; }

cat > "$work/b.script" <<SCRIPT
wait-window
type Print "from B"\n
key Ctrl+S
wait-file $project/Main.code from B
quit
SCRIPT
TOLVARINE_TEST_SCRIPT=$work/b.script timeout 60 "$ide" "$project" 2>"$work/b.log" || {
  cat "$work/b.log" >&2
  echo "IDE B did not finish" >&2
  exit 1
}
printf 'done' > "$work/b-done"
if ! wait "$a"; then
  cat "$work/a.log" >&2
  echo "IDE A did not finish" >&2
  exit 1
fi
# A kept its own text by choice; B's save was asked about first, never silently dropped.
grep -q 'from A' "$project/Main.code" || { cat "$project/Main.code" >&2; exit 1; }

# The designer: each edit is written on the background writer at once.
designed=$work/Designed.tolvarine
mkdir -p "$designed"
printf 'Var win As Object = Form.Window("Shop", 400, 300)\nwin.AddButton("button1", 40, 40)\nwin.Show()\n' \
  > "$designed/Main.code"
cat > "$work/a2.script" <<SCRIPT
wait-window
form-mode
mouse-drag 40 60 canvas:button1
wait-file-without $designed/Main.code win.AddButton("button1", 40, 40)
screenshot $work/a2-ready.png
wait-file $work/b2-done done
answer-dialogs Reload
mouse-drag 20 20 canvas:button1
wait-editor win.AddLabel("label1"
mouse-drag 20 20 canvas:button1
wait-file $designed/Main.code win.AddLabel("label1"
quit
SCRIPT
TOLVARINE_TEST_SCRIPT=$work/a2.script timeout 120 "$ide" "$designed" 2>"$work/a2.log" &
pids+=($!)
a=$!
await "$work/a2-ready.png"
cat > "$work/b2.script" <<SCRIPT
wait-window
form-mode
click-named paletteRowLabel
wait-file $designed/Main.code win.AddLabel("label1"
quit
SCRIPT
TOLVARINE_TEST_SCRIPT=$work/b2.script timeout 60 "$ide" "$designed" 2>"$work/b2.log" || {
  cat "$work/b2.log" >&2
  echo "IDE B did not finish in the designer" >&2
  exit 1
}
moved=$(grep -o 'AddButton("button1", [0-9]*, [0-9]*' "$designed/Main.code")
printf 'done' > "$work/b2-done"
if ! wait "$a"; then
  cat "$work/a2.log" >&2
  echo "IDE A did not finish in the designer" >&2
  exit 1
fi
grep -q 'AddLabel("label1"' "$designed/Main.code" || { cat "$designed/Main.code" >&2; echo "B's label was lost" >&2; exit 1; }
grep -qF "$moved" "$designed/Main.code" && { cat "$designed/Main.code" >&2; echo "A's last move was not written" >&2; exit 1; }
exit 0
