#!/usr/bin/env bash
# Two IDEs of their own (two instances) on one project: the second save of Main.code never drops the
# first one's edit unseen. In the editor: IDE A reads the file and types; IDE B types and saves; A's save
# then asks: Cancel leaves B's text on disk and A's in its editor, Keep Mine writes A's. In the designer:
# A moves a button (written at once), B adds a label, A's next move asks, and Reload takes B's label
# into A, whose next move keeps it. A stale temporary of a killed save is gone after the project opens.
#   ide_two_instances.sh IDE_BINARY
source "$(dirname "$0")/ide_script_common.sh"
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"' EXIT

# two_ides NAME PROJECT: IDE A runs $work/NAME-a (which ends its first part with "screenshot
# $work/NAME-ready.png" and then waits for "$work/NAME-done"); once A is that far, IDE B runs $work/NAME-b
# to its end; then A goes on to its own end. The check named CHECK runs while only A is open.
two_ides() {
  local name=$1 project=$2 a
  TOLVARINE_TEST_SCRIPT=$work/$name-a timeout 120 "$ide" "$project" 2>"$work/$name-a.log" &
  a=$!
  pids+=("$a")
  for _ in $(seq 600); do [ -e "$work/$name-ready.png" ] && break; sleep 0.1; done
  [ -e "$work/$name-ready.png" ] || { cat "$work/$name-a.log" >&2; echo "IDE A never got ready: $name" >&2; exit 1; }
  ${CHECK:-true}
  if ! TOLVARINE_TEST_SCRIPT=$work/$name-b timeout 60 "$ide" "$project" 2>"$work/$name-b.log"; then
    cat "$work/$name-b.log" >&2
    echo "IDE B did not finish: $name" >&2
    exit 1
  fi
  ${AFTER_B:-true}
  printf 'done' > "$work/$name-done"
  if ! wait "$a"; then
    cat "$work/$name-a.log" >&2
    echo "IDE A did not finish: $name" >&2
    exit 1
  fi
}

# The editor.
project=$work/Shared.tolvarine
mkdir -p "$project"
printf 'Print "start"\n' > "$project/Main.code"
printf 'a whole copy of the program' > "$project/.Main.code.tolvarine-tmp-k1LLed"
cat > "$work/editor-a" <<SCRIPT
wait-window
type Print "from A"\n
screenshot $work/editor-ready.png
wait-file $work/editor-done done
answer-dialogs Cancel
key Ctrl+S
expect-file $project/Main.code from B
expect-editor from A
answer-dialogs Keep Mine
key Ctrl+S
wait-file $project/Main.code from A
quit
SCRIPT
cat > "$work/editor-b" <<SCRIPT
wait-window
type Print "from B"\n
key Ctrl+S
wait-file $project/Main.code from B
quit
SCRIPT
stale_gone() {
  [ ! -e "$project/.Main.code.tolvarine-tmp-k1LLed" ] || { echo "the stale temporary stayed" >&2; exit 1; }
}
CHECK=stale_gone two_ides editor "$project"
grep -q 'from A' "$project/Main.code" || { cat "$project/Main.code" >&2; exit 1; }

# The designer: each edit is written on the background writer at once.
designed=$work/Designed.tolvarine
mkdir -p "$designed"
printf 'Var win As Object = Form.Window("Shop", 400, 300)\nwin.AddButton("button1", 40, 40)\nwin.Show()\n' \
  > "$designed/Main.code"
cat > "$work/designer-a" <<SCRIPT
wait-window
form-mode
mouse-drag 40 60 canvas:button1
wait-file-without $designed/Main.code win.AddButton("button1", 40, 40)
screenshot $work/designer-ready.png
wait-file $work/designer-done done
answer-dialogs Reload
mouse-drag 20 20 canvas:button1
wait-editor win.AddLabel("label1"
mouse-drag 20 20 canvas:button1
wait-file-without $designed/Main.code win.AddButton("button1", 80, 100)
quit
SCRIPT
cat > "$work/designer-b" <<SCRIPT
wait-window
form-mode
click-named paletteRowLabel
wait-file $designed/Main.code win.AddLabel("label1"
quit
SCRIPT
moved=
remember_move() {
  moved=$(grep -o 'AddButton("button1", [0-9]*, [0-9]*' "$designed/Main.code")
}
AFTER_B=remember_move two_ides designer "$designed"
# B's label stayed, and A's last move (made on the reloaded text) was written beside it.
grep -q 'AddLabel("label1"' "$designed/Main.code" || { cat "$designed/Main.code" >&2; echo "B's label was lost" >&2; exit 1; }
if grep -qF "$moved" "$designed/Main.code"; then
  cat "$designed/Main.code" >&2
  echo "A's last move was not written" >&2
  exit 1
fi
