#!/usr/bin/env bash
# Not a test: pictures for a person to look at, taken under Xvfb on a screen of SCREEN (default 1024x600;
# 1400x900 is the other size to look at) in the light and the dark theme: the welcome window, the main
# window with a run that failed and its error row clicked, the debugger's empty call stack, the
# documentation with tabs visited and left, the settings and about windows.
#   classroom_screens.sh IDE_BINARY OUTPUT_FOLDER
set -euo pipefail
ide=$(realpath "$1")
out=$(realpath -m "$2")
screen=${SCREEN:-1024x600}
width=${screen%x*}
height=${screen#*x}
# The main window as large as the screen leaves room for, at most 1280 by 800.
w=$((width - 24 < 1280 ? width - 24 : 1280))
h=$((height - 60 < 800 ? height - 60 : 800))
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
project=$work/Projects/Lesson.tolvarine
mkdir -p "$project" "$work/home"
cat >"$project/Main.code" <<'CODE'
// Squares, and an average that divides by zero 🙂
Var total As Integer = 0
For i = 1 To 5
    total = total + i * i
    Print "Square of " + i + " is " + (i * i) + " ⭐"
Next
Print "Average: " + (total / (i - i))
CODE
for theme in light dark; do
    cat >"$work/script" <<SCRIPT
wait-window
theme $theme
close
reopen
wait-window
close-window Welcome to Tolvarine IDE
set-size $w $h
open-window welcome
screenshot-window $out/$screen-$theme-welcome.png Welcome to Tolvarine IDE
close-window Welcome to Tolvarine IDE
key Ctrl+R
wait-idle
select-console-error
screenshot $out/$screen-$theme-error-row.png
breakpoint 4
key Ctrl+R
wait-paused 4
debugger-tab 2
screenshot $out/$screen-$theme-call-stack-empty.png
key Ctrl+.
wait-idle
open-window documentation
click-named tab_APIReference
click-named tab_KidsGuide
click-named tab_LanguageGuide
screenshot-window $out/$screen-$theme-documentation.png Documentation
open-window settings
screenshot-window $out/$screen-$theme-settings.png Settings
open-window about
screenshot-window $out/$screen-$theme-about.png About Tolvarine IDE
quit
SCRIPT
    HOME=$work/home XDG_DATA_HOME=$work/home/data XDG_CONFIG_HOME=$work/home/config TOLVARINE_INSTANCE= \
      TOLVARINE_TEST_SCRIPT=$work/script QT_QPA_PLATFORM=xcb \
      xvfb-run -a -s "-screen 0 ${screen}x24" timeout 90 "$ide" "$project" 2>"$work/$theme.log" ||
        { cat "$work/$theme.log" >&2; exit 1; }
done
ls "$out"
