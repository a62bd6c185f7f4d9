#!/usr/bin/env bash
# Whole-program timings of the interpreter's core paths, next to the same programs in CPython when
# python3 is on the PATH: recursive calls, a counting loop, method calls on an object, building a text,
# and reading and writing array elements.
#
#   bench/language/interpreter.sh [path/to/tolvarine-host]
#
# Each program runs a few times (TOLVARINE_BENCH_RUNS, default 3) and the best wall time is shown.
set -euo pipefail

source "$(dirname "$0")/common.sh"

# Recursion and method calls are the programs of the cross-language suite (bench/run.sh).
cp "$here/../programs/fib.tol" "$work/recursion.code"
cp "$here/../programs/fib.py" "$work/recursion.py"
cp "$here/../programs/methods.tol" "$work/methods.code"
cp "$here/../programs/methods.py" "$work/methods.py"

cat >"$work/loop.code" <<'END'
Var total As Integer = 0
For i = 1 To 3000000
  total = total + i
Next
Print total
END
cat >"$work/loop.py" <<'END'
def main():
    total = 0
    for i in range(1, 3000001):
        total = total + i
    print(total)
main()
END

cat >"$work/text.code" <<'END'
Var s As String = ""
For i = 1 To 1000000
  s = s + "x"
Next
Print s.Length
END
cat >"$work/text.py" <<'END'
def main():
    s = ""
    for i in range(1000000):
        s = s + "x"
    print(len(s))
main()
END

cat >"$work/elements.code" <<'END'
Var a As Array = []
For i = 0 To 999999
  a.Append(i)
Next
For i = 0 To 999999
  a[i] = a[i] + 1
Next
Print a[999999]
END
cat >"$work/elements.py" <<'END'
def main():
    a = []
    for i in range(1000000):
        a.append(i)
    for i in range(1000000):
        a[i] = a[i] + 1
    print(a[999999])
main()
END

printf '%-12s %12s %12s\n' program tolvarine python3
for name in recursion loop methods text elements; do
    ours="$(( $(best_ns "$host" "$work/$name.code") / 1000000 )) ms"
    theirs="-"
    if command -v python3 >/dev/null; then theirs="$(( $(best_ns python3 "$work/$name.py") / 1000000 )) ms"; fi
    printf '%-12s %12s %12s\n' "$name" "$ours" "$theirs"
done
