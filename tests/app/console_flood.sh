#!/usr/bin/env bash
# The real IDE, offscreen, on a program that prints without end: the console drops its earliest lines
# instead of holding them all, Stop ends the run, the window goes idle and the process's memory stays
# small after it.
#   console_flood.sh IDE_BINARY [MEGABYTES]
# MEGABYTES is the memory ceiling after Stop (400; a sanitizer build's shadow memory and quarantine add to
# every process, so its ceiling is larger).
set -euo pipefail
ide=$1
ceiling=${2:-400}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home"

# flood NAME DROPPED PROGRAM: runs PROGRAM in project NAME until the console has dropped DROPPED lines,
# stops it and checks the window and the memory after.
flood() {
    local project=$work/$1.tolvarine
    mkdir -p "$project"
    printf '%b' "$3" >"$project/Main.code"
    cat >"$work/$1.script" <<SCRIPT
wait-window
click run
wait-dropped $2
click stop
wait-idle
wait-console --- Execution stopped ---
wait-cpu-idle
expect-rss-below $ceiling
figures
quit
SCRIPT
    HOME=$work/home XDG_DATA_HOME=$work/home/data XDG_CONFIG_HOME=$work/home/config TOLVARINE_INSTANCE= \
      TOLVARINE_TEST_SCRIPT=$work/$1.script QT_QPA_PLATFORM=offscreen timeout 300 "$ide" "$project"
}

flood Flood 300000 'Var i As Integer = 0\nWhile True\n    i = i + 1\n    Print "Forever " + i\nEnd While\n'

# One line of 20,000 characters printed without end: the console is bounded by its characters too, so
# lines are dropped long before its bound on rows is reached (500 dropped of fewer than a thousand
# printed), and the memory stays small.
flood Long 500 'Var line As String = "x".Repeat(20000)\nWhile True\n    Print line\nEnd While\n'
