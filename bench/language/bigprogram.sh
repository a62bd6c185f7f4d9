#!/usr/bin/env bash
# A program of 100,000 lines that runs almost nothing: one Sub that is never called, whose body is
# 100,000 declarations, then one Print. It measures what reading a large program costs from start to
# exit (lexing, parsing, the tree's memory and its release) next to CPython reading the same program.
# The budget is 0.3 s and 100 MB peak resident memory for the host.
#
#   bench/language/bigprogram.sh [path/to/tolvarine-host]
#
# Each program runs a few times (TOLVARINE_BENCH_RUNS, default 3); the best wall time is shown, with the
# peak memory of one run.
set -euo pipefail

source "$(dirname "$0")/common.sh"

lines=100000
{
    echo "Sub Unused()"
    for ((i = 0; i < lines; ++i)); do echo "  Var v5 As Integer = 5 + (5 * 3) - Math.Abs(-5)"; done
    echo "End Sub"
    echo 'Print "ok"'
} >"$work/big.code"
{
    echo "def unused():"
    for ((i = 0; i < lines; ++i)); do echo "    v5: int = 5 + (5 * 3) - abs(-5)"; done
    echo 'print("ok")'
} >"$work/big.py"

peak_mb() { # COMMAND...: the peak resident memory of one run in MB
    echo "$(($(peak_kb "$@") / 1024))"
}

ours=$(best_ns "$host" "$work/big.code")
printf '%-12s %8.3f s %6s MB\n' "tolvarine" "$(echo "$ours / 1000000000" | bc -l)" "$(peak_mb "$host" "$work/big.code")"
if command -v python3 >/dev/null; then
    theirs=$(best_ns python3 "$work/big.py")
    printf '%-12s %8.3f s %6s MB\n' "python3" "$(echo "$theirs / 1000000000" | bc -l)" \
        "$(peak_mb python3 "$work/big.py")"
fi
