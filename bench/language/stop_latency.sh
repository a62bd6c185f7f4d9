#!/usr/bin/env bash
# How long a run takes to end after its stop, in the middle of long library work: Sort of 3,000,000 texts,
# of 10,000,000 integers and of 10,000,000 doubles, the Keys of a dictionary of 3,000,000 entries, reads of
# /dev/urandom and of a FIFO nobody writes, and a write to a FIFO nobody reads.
# The headless host stops its run on SIGINT as the IDE's Stop does; the figure is the wall time from the
# signal, sent while the work is under way, to the host's end (the best of TOLVARINE_BENCH_RUNS). The
# budget: 200 ms on a quiet machine.
#
#   bench/language/stop_latency.sh [path/to/tolvarine-host]
set -euo pipefail

source "$(dirname "$0")/common.sh"

# The programs write the file "working" when the work begins (the host's output comes in large writes).
begin="FileAndFolder.WriteFile(\"$work/working\", \"\")"
fill() { # NAME COUNT ELEMENT: a program that fills an array, says so, and sorts it
    printf 'Var a As Array = []\nFor i = 1 To %s\n  a.Append(%s)\nNext\n%s\na.Sort()\nPrint "done"\n' \
        "$2" "$3" "$begin" >"$work/$1.code"
}
fill texts 3000000 '"w" + ((i * 7919) Mod 3000000)'
fill integers 10000000 '(i * 7919) Mod 10000000'
fill doubles 10000000 '((i * 7919) Mod 10000000) + 0.5'
printf '%s\nVar t As String = FileAndFolder.ReadFile("/dev/urandom")\nPrint "done"\n' "$begin" >"$work/urandom.code"
mkfifo "$work/fifo"
printf '%s\nVar t As String = FileAndFolder.ReadFile("%s")\nPrint "done"\n' "$begin" "$work/fifo" >"$work/fifo.code"
mkfifo "$work/unread"
printf '%s\nFileAndFolder.WriteFile("%s", "x")\nPrint "done"\n' "$begin" "$work/unread" >"$work/writefifo.code"
printf 'Var d As Dictionary = {}\nFor i = 1 To 3000000\n  d["k" + ((i * 7919) Mod 3000000)] = i\nNext\n%s\nVar k As Array = d.Keys\nPrint "done"\n' \
    "$begin" >"$work/keys.code"

# stop_ms NAME: the milliseconds from SIGINT, 100 ms after the work began, to the host's end.
stop_ms() {
    rm -f "$work/working"
    "$host" "$work/$1.code" >"$work/out" 2>&1 &
    local pid=$!
    until [[ -e "$work/working" ]]; do sleep 0.01; done
    sleep 0.1
    local start end
    start=$(date +%s%N)
    kill -INT "$pid"
    wait "$pid" || true
    end=$(date +%s%N)
    if grep -q done "$work/out"; then echo "$1: the work ended before the stop" >&2; fi
    echo $(((end - start) / 1000000))
}

printf '%-10s %s\n' work 'stop to end (ms)'
for name in ${TOLVARINE_STOP_CASES:-texts integers doubles keys urandom fifo writefifo}; do
    best=""
    for ((r = 0; r < runs; ++r)); do
        t=$(stop_ms "$name")
        if [[ -z "$best" || $t -lt $best ]]; then best=$t; fi
    done
    printf '%-10s %s\n' "$name" "$best"
done
