#!/usr/bin/env bash
# Not a test: pictures of the IDE for a person to look at, taken under Xvfb: the welcome window, the main
# window with a project, a run's output, a paused debugger and the project settings page.
#   screenshots.sh IDE_BINARY OUTPUT_FOLDER
set -euo pipefail
ide=$(realpath "$1")
out=$(realpath -m "$2")
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
project=$work/Projects/Greeter.tolvarine
mkdir -p "$project/lib" "$work/home"
cat > "$project/Main.code" <<'CODE'
// Greets the class and counts their answers
Var name As String = Console.ReadLine("What is your name?")
Print "Hello, " + name + "!"
Var total As Integer = 0
For i = 1 To 5
    total = total + i * i
    Print "Square of " + i + " is " + (i * i)
Next
Print "Total: " + total
CODE
printf 'Function Twice(n)\n    Return n * 2\nEnd Function\n' > "$project/lib/Helpers.code"
cat > "$work/script" <<SCRIPT
wait-window
set-size 1280 800
screenshot-window $out/welcome.png Welcome to Tolvarine IDE
screenshot $out/main-window.png
key Ctrl+R
wait-input
answer Ann
wait-idle
screenshot $out/run-output.png
breakpoint 6
key Ctrl+R
wait-input
answer Bo
wait-paused 6
step
wait-paused 7
step
wait-paused 6
screenshot $out/debugger-paused.png
key Ctrl+.
wait-idle
key Ctrl+F
screenshot $out/find-bar.png
key Ctrl+Shift+,
screenshot $out/project-settings.png
quit
SCRIPT
HOME=$work/home XDG_DATA_HOME=$work/home/data XDG_CONFIG_HOME=$work/home/config TOLVARINE_INSTANCE= \
  TOLVARINE_TEST_SCRIPT=$work/script QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1400x900x24" timeout 60 "$ide" "$project"
ls "$out"
