#!/usr/bin/env bash
# Two IDEs of their own (two instances) on one project: the second save of Main.code never drops the
# first one's edit unseen. IDE A reads the file and types; IDE B types and saves; A's save then asks:
# Cancel leaves B's text on disk and A's in its editor, Keep Mine writes A's. A stale temporary of a
# killed save is gone after the project opens, one that a running writer holds stays.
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
