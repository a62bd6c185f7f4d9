#!/usr/bin/env bash
# A program of 100,000 lines that runs almost nothing: one Sub that is never called, whose body is
# 100,000 declarations, then one Print. It measures what reading a large program costs from start to
# exit (lexing, parsing, the tree's memory and its release) next to CPython reading the same program.
# The budget is 0.3 s and 100 MB peak resident memory for the host. A second program's 100,000 lines are
# top-level assignments that all run, so its time also holds the bytecode's compilation of the file.
#
#   bench/language/bigprogram.sh [path/to/tolvarine-host]
#
# Each program runs a few times (TOLVARINE_BENCH_RUNS, default 3); the best wall time is shown, with the
# peak memory of one run. The declarations program runs at 100,000 and at 400,000 lines: its cost is
# linear when the second takes four times the first.
#
# Measured (five interleaved runs of each build pinned to one core of a loaded 8-core machine, median wall
# time; peak resident memory by /usr/bin/time -v), before -> after Sub and Function bodies were checked as
# read and kept as their text until called, with the lexer appending batches of tokens to the parser:
#   declarations, 100,000 lines (4.9 MB)    0.41 s, 98 MB  -> 0.24 s, 16 MB
#   declarations, 400,000 lines (19.6 MB)   1.57 s, 370 MB -> 0.95 s, 45 MB   (4N / N: 3.8 -> 4.0)
#   top-level assignments, 100,000 lines    0.61 s, 144 MB -> 0.43 s, 143 MB
# Instructions (callgrind, 20,000 declarations): 294 M -> 228 M. What a declarations run holds now is the
# host (6 MB), the file as read and the parse's one copy of it for the deferred bodies.
set -euo pipefail

source "$(dirname "$0")/common.sh"

# declarations LINES FILE, and the same in Python beside it (FILE with .py)
declarations() {
    {
        echo "Sub Unused()"
        for ((i = 0; i < $1; ++i)); do echo "  Var v5 As Integer = 5 + (5 * 3) - Math.Abs(-5)"; done
        echo "End Sub"
        echo 'Print "ok"'
    } >"$2.code"
    {
        echo "def unused():"
        for ((i = 0; i < $1; ++i)); do echo "    v5: int = 5 + (5 * 3) - abs(-5)"; done
        echo 'print("ok")'
    } >"$2.py"
}
declarations 100000 "$work/big"
declarations 400000 "$work/big4"

lines=100000
{
    echo "Var v5 As Integer = 0"
    for ((i = 0; i < lines; ++i)); do echo "v5 = 5 + (5 * 3) - Math.Abs(-5)"; done
    echo 'Print v5'
} >"$work/top.code"
{
    echo "v5 = 0"
    for ((i = 0; i < lines; ++i)); do echo "v5 = 5 + (5 * 3) - abs(-5)"; done
    echo 'print(v5)'
} >"$work/top.py"

peak_mb() { # COMMAND...: the peak resident memory of one run in MB
    echo "$(($(peak_kb "$@") / 1024))"
}

for program in big big4 top; do
    ours=$(best_ns "$host" "$work/$program.code")
    [[ $program == big ]] && big_ns=$ours
    printf '%-16s %8.3f s %6s MB\n' "tolvarine $program" "$(echo "$ours / 1000000000" | bc -l)" \
        "$(peak_mb "$host" "$work/$program.code")"
    if [[ $program == big4 ]]; then
        printf '%-16s %8s x (4.00 when linear)\n' "big4 / big" "$(ratio "$ours" "$big_ns")"
        continue
    fi
    if command -v python3 >/dev/null; then
        theirs=$(best_ns python3 "$work/$program.py")
        printf '%-16s %8.3f s %6s MB\n' "python3 $program" "$(echo "$theirs / 1000000000" | bc -l)" \
            "$(peak_mb python3 "$work/$program.py")"
    fi
done
