#!/usr/bin/env bash
# What a deep recursion costs in memory: the peak resident size of a recursion 10,000 calls deep, each
# call holding five locals, against the same recursion 10 calls deep, once through a Function and once
# through a method (whose frame also binds Me and Self, so that its last local is a ninth name). The
# difference is what the calls themselves take (the run thread's stack and each frame's variables); the
# budget is 8 MB for either: the script fails when either takes more.
#
#   bench/language/deep_recursion.sh [path/to/tolvarine-host]
set -euo pipefail

source "$(dirname "$0")/common.sh"

# The five locals and the recursive call, the last bound after the call returns.
body() { # call
    cat <<EOF2
  Var a As Integer = n
  Var b As Integer = n * 2
  Var c As String = "level " + n
  Var d As Array = [n]
  Var e As Double = n / 2
  If n = 0 Then Return 0
  Var below As Integer = $1(n - 1)
  Return below + 1
EOF2
}

function_program() { # depth
    echo "Function Down(n)"
    body Down
    echo "End Function"
    echo "Print Down($1)"
}

# The Function with a loop in its body, which the bytecode runs with its variables in registers.
looping_program() { # depth
    echo "Function Down(n)"
    echo "  Var t As Integer = 0"
    echo "  For k = 1 To 2"
    echo "    t = t + k"
    echo "  Next"
    body Down
    echo "End Function"
    echo "Print Down($1)"
}

method_program() { # depth
    echo "Class Walker"
    echo "  Function Down(n)"
    body Me.Down
    echo "  End Function"
    echo "End Class"
    echo "Var w As Walker = New Walker()"
    echo "Print w.Down($1)"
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

for form in function method looping; do
    "${form}_program" 10 >"$work/shallow.code"
    "${form}_program" 10000 >"$work/deep.code"
    if [[ "$("$host" "$work/deep.code")" != 10000 ]]; then
        echo "the $form recursion did not print 10000" >&2
        exit 1
    fi
    shallow=$(least_peak_kb "$work/shallow.code")
    deep=$(least_peak_kb "$work/deep.code")
    awk -v f="$form" -v s="$shallow" -v d="$deep" 'BEGIN {
        printf "%-8s %-20s %8.1f MB\n", f, "10 calls deep", s / 1024
        printf "%-8s %-20s %8.1f MB\n", f, "10,000 calls deep", d / 1024
        printf "%-8s %-20s %8.1f MB (budget 8)\n", f, "difference", (d - s) / 1024
    }'
    if ((deep - shallow > 8 * 1024)); then
        echo "the $form recursion took more than 8 MB beyond a shallow one" >&2
        over=1
    fi
done
exit "${over:-0}"
