#!/usr/bin/env bash
# Keys and panels around a run, with real key presses: Ctrl+L puts the keyboard in the chat's input (a
# question typed next never goes into the program); a debug run (the word Stop in the program) that waits
# for input brings the console forward with the keyboard in its input row; Ctrl+Shift+E exports only
# when the toolbar's Export would, never while a program runs.
#   ide_run_keys.sh IDE_BINARY
set -euo pipefail
ide=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_DATA_HOME=$work/home/data XDG_CONFIG_HOME=$work/home/config HOME=$work/home \
  QT_QPA_PLATFORM=offscreen TOLVARINE_INSTANCE=
project=$work/Keys.tolvarine
mkdir -p "$project" "$XDG_DATA_HOME"
cat > "$project/Main.code" <<'CODE'
// Stop here to look around: the word makes Run a debug run.
Var name As String = Console.ReadLine("What is your name?")
Print("Hi " + name)
CODE
cat > "$work/script" <<SCRIPT
wait-window
mouse-click editor
press Ctrl+L
expect-focus chatInput
keys What is a loop
expect-editor-without What is a loop
mouse-click editor
click run
wait-input
expect-focus tolvarine::ConsoleView
press Ctrl+Shift+E
pause 200
expect-no-top-level tolvarine::ExportAppView
keys Ada\n
wait-console Hi Ada
wait-idle
press Ctrl+Shift+E
wait-top-level tolvarine::ExportAppView
quit
SCRIPT
if ! TOLVARINE_TEST_SCRIPT=$work/script timeout 120 "$ide" "$project" 2>"$work/log"; then
  cat "$work/log" >&2
  echo "the IDE did not finish the script" >&2
  exit 1
fi
