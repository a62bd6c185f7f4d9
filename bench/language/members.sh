#!/usr/bin/env bash
# Whole-program timings of the loops that built-in members and copy-on-write containers must keep linear:
# appending to an array, building a text, filling and reading a dictionary, and sorting integers.
#
#   bench/language/members.sh [path/to/tolvarine-host]
#
# Each program runs a few times and the best wall time is shown. The sort figure is the time of a program
# that builds the array and sorts copies of it ten times, minus the time of building it, divided by ten.
# A second table gives one call of each common text and collection member against CPython's
# (bench/stdlib/library_calls.py's rows of them).
set -euo pipefail

source "$(dirname "$0")/common.sh"

cat >"$work/append.code" <<'EOF'
Var a As Array = []
For i = 1 To 1000000
  a.Append(i)
Next
Print a.Count
EOF

cat >"$work/append_in_sub.code" <<'EOF'
Var a As Array = []
Sub Add(x)
  a.Append(x)
End Sub
For i = 1 To 1000000
  Add(i)
Next
Print a.Count
EOF

cat >"$work/append_nested.code" <<'EOF'
Var grid As Array = [[], []]
For i = 1 To 1000000
  grid[1].Append(i)
Next
Print grid[1].Count
EOF

cat >"$work/append_property.code" <<'EOF'
Class Bag
  Var Items As Array = []
  Sub Add(x)
    Me.Items.Append(x)
  End Sub
End Class
Var b As Object = New Bag()
For i = 1 To 1000000
  b.Add(i)
Next
Print b.Items.Count
EOF

cat >"$work/text.code" <<'EOF'
Var s As String = ""
For i = 1 To 200000
  s = s + "ab" + i
Next
Print s.Length
EOF

cat >"$work/dictionary.code" <<'EOF'
Var d As Dictionary = {}
For i = 1 To 200000
  d["k" + i] = i
Next
Var total As Integer = 0
For i = 1 To 200000
  If d.ContainsKey("k" + i) Then total = total + d["k" + i]
Next
Print total
EOF

build_numbers='Var a As Array = []
Var x As Integer = 12345
For i = 1 To 200000
  x = (x * 1103515245 + 12345) Mod 2147483648
  a.Append(x)
Next'
printf '%s\nPrint a.Count\n' "$build_numbers" >"$work/build.code"
# Ten sorts of fresh copies of the unsorted array, so that the sort is not lost in the noise.
printf '%s\nFor r = 1 To 10\n  Var b As Array = a\n  b.Sort()\nNext\nPrint a.Count\n' "$build_numbers" >"$work/sort.code"

seconds() { awk -v ns="$1" 'BEGIN { printf "%.3f", ns / 1e9 }'; }

printf '%-44s %8s\n' "program" "seconds"
for name in append append_in_sub append_nested append_property text dictionary; do
    case $name in
    append) label="1,000,000 array appends" ;;
    append_in_sub) label="1,000,000 appends to a global from a Sub" ;;
    append_nested) label="1,000,000 appends to grid[1]" ;;
    append_property) label="1,000,000 appends to Me.Items in a method" ;;
    text) label="200,000 text appends" ;;
    dictionary) label="200,000 dictionary insertions and look-ups" ;;
    esac
    printf '%-44s %8s\n' "$label" "$(seconds "$(best_ns "$host" "$work/$name.code")")"
done
build=$(best_ns "$host" "$work/build.code")
sorted=$(best_ns "$host" "$work/sort.code")
diff=$(((sorted - build) / 10))
((diff < 0)) && diff=0
printf '%-44s %8s\n' "sorting 200,000 integers (sort alone)" "$(seconds "$diff")"

# One call of each text and collection member against CPython's (the library's per-call table, its text,
# array and dictionary rows), when python3 is there.
if command -v python3 >/dev/null && command -v taskset >/dev/null; then
    echo
    python3 "$here/../stdlib/library_calls.py" --host "$host" --only '^(text|array|dictionary)'
fi
