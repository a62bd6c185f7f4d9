#!/usr/bin/env bash
# Keys and panels around a run, with real key presses: Ctrl+L puts the keyboard in the chat's input (a
# question typed next never goes into the program); a debug run (the word Stop in the program) that waits
# for input brings the console forward with the keyboard in its input row; Ctrl+Shift+E exports only
# when the toolbar's Export would, never while a program runs.
#   ide_run_keys.sh IDE_BINARY
source "$(dirname "$0")/ide_script_common.sh"
project=$work/Keys.tolvarine
mkdir -p "$project"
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
drive_ide "$project" 120
