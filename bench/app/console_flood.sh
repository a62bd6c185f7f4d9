#!/usr/bin/env bash
# The IDE's console under a flood, in the real program (offscreen; QT_QPA_PLATFORM=xcb under xvfb-run
# for a real window system):
#  1. `While True` / `Print "Forever " + i` for SECONDS (default 60), then Stop: the peak memory of the
#     process (budget 300 MB), the longest the GUI thread was held while the program ran (budget 50 ms)
#     and the time from Stop to an idle window (budget 1 s).
#  2. A program printing 1,000,000 lines: its time in the IDE, from Run to the end of the run, beside the
#     headless host's time on the same program (budget 1.5 times); with the CPU time of each (the IDE's
#     whole process from Run to the run's end, its GUI thread's share apart), which a busy machine
#     disturbs less than the wall clock.
#   bench/app/console_flood.sh [BUILD_DIR]
set -euo pipefail
source "$(dirname "$0")/common.sh"
seconds=${SECONDS_OF_FLOOD:-60}
mkdir -p "$work/Flood.tolvarine" "$work/Million.tolvarine"
printf 'Var i As Integer = 0\nWhile True\n    i = i + 1\n    Print "Forever " + i\nEnd While\n' >"$work/Flood.tolvarine/Main.code"
printf 'For i = 1 To 1000000\n    Print "Line " + i\nNext\n' >"$work/Million.tolvarine/Main.code"

printf 'wait-window\nclick run\nreset-figures\npause %d\nclick stop\nwait-idle\nwait-cpu-idle\nfigures\nquit\n' \
    "$((seconds * 1000))" >"$work/flood"
TOLVARINE_TEST_SCRIPT=$work/flood "$ide" "$work/Flood.tolvarine" 2>/dev/null >"$work/flood.out"
peak=$(awk '/^peak-rss-mb/ {print $2}' "$work/flood.out")
block=$(awk '/^longest-gui-block-ms/ {print $2}' "$work/flood.out")
idle=$(awk '/^stop-to-idle-ms/ {print $2}' "$work/flood.out")
printf 'flood %ss: peak memory %s MB (budget 300), longest GUI block %s ms (budget 50), Stop to idle %s ms (budget 1000)\n' \
    "$seconds" "$peak" "$block" "$idle"

printf 'wait-window\nclick run\nreset-figures\nwait-idle\nfigures\nquit\n' >"$work/million"
TOLVARINE_TEST_SCRIPT=$work/million "$ide" "$work/Million.tolvarine" 2>/dev/null >"$work/million.out"
ide_ms=$(awk '/^run-ms/ {print $2}' "$work/million.out")
ide_cpu=$(awk '/^run-cpu-ms/ {printf "%d", $2}' "$work/million.out")
gui_cpu=$(awk '/^gui-cpu-ms/ {printf "%d", $2}' "$work/million.out")
start=$(date +%s%N)
TIMEFORMAT='%U %S'
{ time "$host" "$work/Million.tolvarine/Main.code" >/dev/null; } 2>"$work/host.cpu"
host_ms=$((($(date +%s%N) - start) / 1000000))
host_cpu=$(awk '{ printf "%d", ($1 + $2) * 1000 }' "$work/host.cpu")
printf '1,000,000 lines: IDE %s ms, headless host %s ms, ratio %s (budget 1.5); CPU: IDE %s ms (GUI thread %s), headless host %s ms\n' \
    "$ide_ms" "$host_ms" "$(awk -v a="$ide_ms" -v b="$host_ms" 'BEGIN { printf "%.2f", a / b }')" "$ide_cpu" "$gui_cpu" \
    "$host_cpu"

awk -v p="$peak" -v b="$block" -v i="$idle" -v r="$ide_ms" -v h="$host_ms" \
    'BEGIN { exit !(p <= 300 && b <= 50 && i <= 1000 && i >= 0 && r <= 1.5 * h) }'
