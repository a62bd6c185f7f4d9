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
project=$work/Flood.tolvarine
mkdir -p "$project" "$work/home"
printf 'Var i As Integer = 0\nWhile True\n    i = i + 1\n    Print "Forever " + i\nEnd While\n' >"$project/Main.code"
cat >"$work/script" <<SCRIPT
wait-window
click run
wait-dropped 300000
click stop
wait-idle
wait-console --- Execution stopped ---
wait-cpu-idle
expect-rss-below $ceiling
figures
quit
SCRIPT
HOME=$work/home XDG_DATA_HOME=$work/home/data XDG_CONFIG_HOME=$work/home/config TOLVARINE_INSTANCE= \
  TOLVARINE_TEST_SCRIPT=$work/script QT_QPA_PLATFORM=offscreen timeout 80 "$ide" "$project"

# One line of 20,000 characters printed without end: the console is bounded by its characters too, so
# lines are dropped long before a hundred thousand of them are held, and the memory stays small.
long=$work/Long.tolvarine
mkdir -p "$long"
printf 'Var line As String = "x".Repeat(20000)\nWhile True\n    Print line\nEnd While\n' >"$long/Main.code"
cat >"$work/long-script" <<SCRIPT
wait-window
click run
wait-dropped 3000
click stop
wait-idle
wait-console --- Execution stopped ---
wait-cpu-idle
expect-rss-below $ceiling
figures
quit
SCRIPT
HOME=$work/home XDG_DATA_HOME=$work/home/data XDG_CONFIG_HOME=$work/home/config TOLVARINE_INSTANCE= \
  TOLVARINE_TEST_SCRIPT=$work/long-script QT_QPA_PLATFORM=offscreen timeout 80 "$ide" "$long"
