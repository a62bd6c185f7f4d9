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
# Measured (five interleaved runs of each build pinned to one core of a loaded 8-core machine, load 20-30;
# median wall time, user + system CPU, peak resident memory by /usr/bin/time), before -> after Sub and
# Function bodies were checked as read and kept as their text until called, and the lexer appended
# batches of tokens to the parser:
#   declarations, 100,000 lines (4.9 MB)    0.41-0.51 s, 0.31 s CPU, 98 MB   -> 0.24-0.27 s, 0.22 s CPU, 16 MB
#   declarations, 400,000 lines (19.6 MB)   1.57-1.73 s, 1.49 s CPU, 370 MB  -> 0.95-0.99 s, 0.90 s CPU, 45 MB
#   top-level assignments, 100,000 lines    0.51 s, 0.42 s CPU, 143 MB       -> 0.42 s, 0.38 s CPU, 143 MB
#   declarations, 100,000 lines, called     0.45 s, 0.44 s CPU, 115 MB       -> 0.63 s, 0.62 s CPU, 120 MB
# A body that is called is parsed twice (checked, then read when called): the called program pays about
# 0.2 s per 100,000 lines more than before, the price of the uncalled one's 0.1 s and 82 MB less.
# 400,000 lines take 4.0 times as long as 100,000 (CPU 3.9-4.1). Instructions (callgrind, 20,000
# declarations): 294 M -> 223 M. A declarations run now holds the host (6 MB), the file as read and the
# parse's one copy of it, from which the deferred bodies are read.

set -euo pipefail

source "$(dirname "$0")/common.sh"

# declarations LINES FILE [call], and the same in Python beside it (FILE with .py); with "call" the Sub is
# called once, so that its body is read and run.
declarations() {
    {
        echo "Sub Unused()"
        for ((i = 0; i < $1; ++i)); do echo "  Var v5 As Integer = 5 + (5 * 3) - Math.Abs(-5)"; done
        echo "End Sub"
        [[ ${3:-} == call ]] && echo "Unused()"
        echo 'Print "ok"'
    } >"$2.code"
    {
        echo "def unused():"
        for ((i = 0; i < $1; ++i)); do echo "    v5: int = 5 + (5 * 3) - abs(-5)"; done
        [[ ${3:-} == call ]] && echo "unused()"
        echo 'print("ok")'
    } >"$2.py"
}
declarations 100000 "$work/big"
declarations 400000 "$work/big4"
declarations 100000 "$work/called" call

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

for program in big big4 called top; do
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
