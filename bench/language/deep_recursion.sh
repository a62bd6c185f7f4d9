#!/usr/bin/env bash
# What a deep recursion costs in memory: the peak resident size of a recursion 10,000 calls deep, each
# call holding five locals, against the same function 10 calls deep. The difference is what the calls
# themselves take (the run thread's stack and each frame's variables); the budget is 8 MB.
#
#   bench/language/deep_recursion.sh [path/to/tolvarine-host]
set -euo pipefail

source "$(dirname "$0")/common.sh"

program() { # depth
    cat <<EOF
Function Down(n)
  Var a As Integer = n
  Var b As Integer = n * 2
  Var c As String = "level " + n
  Var d As Array = [n]
  Var e As Double = n / 2
  If n = 0 Then Return 0
  Var below As Integer = Down(n - 1)
  Return below + 1
End Function
Print Down($1)
EOF
}

# least_peak_kb FILE: the smallest peak resident size of `runs` runs of the program, in KB.
least_peak_kb() {
    local best=""
    for ((r = 0; r < runs; ++r)); do
        local kb
        kb=$(peak_kb "$host" "$1")
        if [[ -z "$best" || $kb -lt $best ]]; then best=$kb; fi
    done
    echo "$best"
}

program 10 >"$work/shallow.code"
program 10000 >"$work/deep.code"
shallow=$(least_peak_kb "$work/shallow.code")
deep=$(least_peak_kb "$work/deep.code")
awk -v s="$shallow" -v d="$deep" 'BEGIN {
    printf "%-28s %8.1f MB\n", "10 calls deep", s / 1024
    printf "%-28s %8.1f MB\n", "10,000 calls deep", d / 1024
    printf "%-28s %8.1f MB (budget 8)\n", "difference", (d - s) / 1024
}'
