#!/usr/bin/env bash
# How a run's cost grows, on both engines: every shape of building a text by appends (a file loop of each
# kind, two texts in one loop, a Function, a method on Me, a property of an object in a variable, an
# element and a dictionary value by a literal key and by a key computed alike on both sides, interpolation,
# a literal, a number, another variable, the text rebuilt with itself first in an interpolation or after an
# empty text), reading a text of accents while it grows (its Length, its Right(1)) and by position (s[i]
# over umlauts, backwards and at random), searching a text of accents at its ends and in it while it
# grows, and one whose accents are marks near its start, one character of thousands of code points grown an append at a time, removing a dictionary's
# keys one by one, a recursion through a Function kept by name, and the common loops of the program
# tables, each at N passes and at 4N.
# Shown: the best wall time of each, the growth from N to 4N (about 4 where the cost is linear, about 16
# where it is quadratic) and the bytecode's time against the tree's at 4N. The script fails when the
# bytecode takes more than 1.5 times the tree's time on any of them, or when one of the shapes a beginner
# writes expecting linear cost (rebuilt, rebuilt-empty, remove-keys, joiner-chain, mark-chain, the searches
# of a growing text of accents or marks, reading one backwards, recursion-try) grows more than 4.5 times from N to 4N.
#
#   bench/language/growth.sh [path/to/tolvarine-host]
#
# N is 400,000 (TOLVARINE_GROWTH_N to change it); each run is timed a few times (TOLVARINE_BENCH_RUNS,
# default 3) and the best time is kept.
set -euo pipefail

source "$(dirname "$0")/common.sh"

n="${TOLVARINE_GROWTH_N:-400000}"

# program SHAPE PASSES: the program of a shape, its loop running PASSES times.
program() {
    local p=$2
    case $1 in
    file-for) printf 'Var s As String = ""\nFor i = 1 To %d\n  s = s + "ab"\nNext\nPrint s.Length\n' "$p" ;;
    file-while) printf 'Var s As String = ""\nVar i As Integer = 0\nWhile i < %d\n  s = s + "ab"\n  i = i + 1\nEnd While\nPrint s.Length\n' "$p" ;;
    file-do) printf 'Var s As String = ""\nVar i As Integer = 0\nDo\n  s = s + "ab"\n  i = i + 1\nLoop While i < %d\nPrint s.Length\n' "$p" ;;
    two-texts) printf 'Var evens As String = ""\nVar odds As String = ""\nFor i = 1 To %d\n  If i Mod 2 = 0 Then\n    evens = evens + i + " "\n  Else\n    odds = odds + i + " "\n  End If\nNext\nPrint evens.Length + odds.Length\n' "$p" ;;
    function) printf 'Function Build(n)\n  Var s As String = ""\n  For i = 1 To n\n    s = s + "ab"\n  Next\n  Return s\nEnd Function\nPrint Build(%d).Length\n' "$p" ;;
    method) printf 'Class B\n  Var S As String = ""\n  Sub Run(n)\n    For i = 1 To n\n      Me.S = Me.S + "ab"\n    Next\n  End Sub\nEnd Class\nVar b As B = New B()\nb.Run(%d)\nPrint b.S.Length\n' "$p" ;;
    element) printf 'Var a As Array = [""]\nFor i = 1 To %d\n  a[0] = a[0] + "ab"\nNext\nPrint a[0].Length\n' "$p" ;;
    dictionary) printf 'Var d As Dictionary = {"k": ""}\nFor i = 1 To %d\n  d["k"] = d["k"] + "ab"\nNext\nPrint d["k"].Length\n' "$p" ;;
    property) printf 'Class B\n  Var S As String = ""\nEnd Class\nVar b As B = New B()\nFor i = 1 To %d\n  b.S = b.S + "ab"\nNext\nPrint b.S.Length\n' "$p" ;;
    element-key) printf 'Var a As Array = []\nFor k = 0 To 9\n  a.Append("")\nNext\nFor i = 1 To %d\n  a[i Mod 10] = a[i Mod 10] + "ab"\nNext\nPrint a[3].Length\n' "$p" ;;
    entry-key) printf 'Var d As Dictionary = {}\nFor k = 0 To 9\n  d["k" + k] = ""\nNext\nFor i = 1 To %d\n  d["k" + (i Mod 10)] = d["k" + (i Mod 10)] + "ab"\nNext\nPrint d["k3"].Length\n' "$p" ;;
    interpolation) printf 'Var s As String = ""\nFor i = 1 To %d\n  s = s + $"x{i}"\nNext\nPrint s.Length\n' "$p" ;;
    rebuilt) printf 'Var s As String = ""\nFor i = 1 To %d\n  s = $"{s}x{i}"\nNext\nPrint s.Length\n' "$p" ;;
    rebuilt-empty) printf 'Var s As String = ""\nFor i = 1 To %d\n  s = "" + s + "x" + i\nNext\nPrint s.Length\n' "$p" ;;
    literal) printf 'Var s As String = ""\nFor i = 1 To %d\n  s = s + "x{i}"\nNext\nPrint s.Length\n' "$p" ;;
    number) printf 'Var s As String = ""\nFor i = 1 To %d\n  s = s + i\nNext\nPrint s.Length\n' "$p" ;;
    variable) printf 'Var s As String = ""\nVar t As String = "ab"\nFor i = 1 To %d\n  s = s + t\nNext\nPrint s.Length\n' "$p" ;;
    # Reading a text that is not all ASCII by character while it grows, and walking one by position.
    length-accent) printf 'Var s As String = ""\nVar n As Integer = 0\nFor i = 1 To %d\n  s = s + "é"\n  n = s.Length\nNext\nPrint n\n' "$p" ;;
    right-accent) printf 'Var s As String = ""\nVar r As String = ""\nFor i = 1 To %d\n  s = s + "é"\n  r = s.Right(1)\nNext\nPrint r\n' "$p" ;;
    # One character of thousands of code points grown one append at a time: a chain of joined emoji, a
    # letter under ever more marks.
    joiner-chain) printf 'Var s As String = ""\nFor i = 1 To %d\n  s = s + "\\u200d\xF0\x9F\x91\xA8"\nNext\nPrint s.Length\n' "$p" ;;
    mark-chain) printf 'Var s As String = "e"\nFor i = 1 To %d\n  s = s + "\\u0301"\nNext\nPrint s.Length\n' "$p" ;;
    # Searching a text of accents at its end, its start and in it while it grows, with a mark that joins
    # its last letter in a second loop; and reading it backwards and at random by position.
    ends-accent) printf 'Var s As String = ""\nVar n As Integer = 0\nFor i = 1 To %d\n  s = s + "\u00e4b"\n  If s.EndsWith("b") Then n = n + 1\nNext\nPrint n\n' "$p" ;;
    search-accent) printf 'Var s As String = ""\nVar n As Integer = 0\nFor i = 1 To %d\n  s = s + "\u00e4b"\n  If s.StartsWith("\u00e4") And s.Contains("b") Then n = n + 1\nNext\nPrint n + s.IndexOf("b\u00e4b")\n' "$p" ;;
    # A text not in composed form (its accents written as marks) searched near its start while it grows:
    # only what a search reads is composed.
    search-marks) printf 'Var s As String = ""\nVar n As Integer = 0\nFor i = 1 To %d\n  s = s + "e\\u0301b"\n  If s.Contains("\u00e9b") And s.IndexOf("b") = 1 Then n = n + 1\nNext\nPrint n + s.IndexOf("be\\u0301b")\n' "$((p / 10))" ;;
    backwards-umlaut) printf 'Var s As String = "\u00e4b".Repeat(%d)\nVar n As Integer = 0\nFor i = s.Length - 1 To 0 Step -1\n  If s[i] = "b" Then n = n + 1\nNext\nPrint n\n' "$((p / 2))" ;;
    random-umlaut) printf 'Var s As String = "\u00e4b".Repeat(%d)\nVar n As Integer = 0\nVar j As Integer = 7\nVar m As Integer = s.Length\nFor i = 1 To m\n  j = (j * 1103515245 + 12345) Mod 2147483648\n  If s[j Mod m] = "b" Then n = n + 1\nNext\nPrint n\n' "$((p / 2))" ;;
    index-umlaut) printf 'Var s As String = "ä".Repeat(%d)\nVar n As Integer = 0\nFor i = 0 To s.Length - 1\n  If s[i] = "ä" Then n = n + 1\nNext\nPrint n\n' "$p" ;;
    # Removing every key of a dictionary one by one, in the order they came: of an eighth as many keys as
    # passes, for a dictionary of N keys and more outgrows the caches, which alone makes filling it at 4N
    # cost more than four times N.
    remove-keys) printf 'Var d As Dictionary = {}\nFor i = 1 To %d\n  d["k" + i] = i\nNext\nFor i = 1 To %d\n  d.Remove("k" + i)\nNext\nPrint d.Count\n' "$((p / 8))" "$((p / 8))" ;;
    # The common loops of the program tables.
    count) printf 'Var total As Integer = 0\nFor i = 1 To %d\n  total = total + i\nNext\nPrint total\n' "$p" ;;
    nested) printf 'Var hits As Integer = 0\nFor i = 1 To %d\n  For j = 1 To 10\n    If (i + j) Mod 3 = 0 Then hits = hits + 1\n  Next\nNext\nPrint hits\n' "$p" ;;
    elements) printf 'Var a As Array = []\nFor i = 0 To %d\n  a.Append(i)\nNext\nFor i = 0 To a.Count - 1\n  a[i] = a[i] * 2\nNext\nVar sum As Integer = 0\nFor Each x In a\n  sum = sum + x\nNext\nPrint sum\n' "$p" ;;
    counts) printf 'Var counts As Dictionary = {}\nVar keys As Array = ["a", "b", "c", "d"]\nFor i = 1 To %d\n  Var k As String = keys[i Mod 4]\n  If counts.ContainsKey(k) Then\n    counts[k] = counts[k] + 1\n  Else\n    counts[k] = 1\n  End If\nNext\nPrint counts\n' "$p" ;;
    calls) printf 'Function Square(x)\n  Return x * x\nEnd Function\nVar total As Integer = 0\nVar i As Integer = 0\nWhile i < %d\n  total = total + Square(i Mod 100)\n  i = i + 1\nEnd While\nPrint total\n' "$p" ;;
    # A recursion through a Function the bytecode keeps by name (a Try beside a loop), 1 level for each
    # 100 passes, run ten times: a call's cost may not grow with the depth it is made at. Both sizes first
    # recurse once to the larger one's depth: the first descent to a depth takes the stack's pages below
    # it (native and the machine's), which costs more the deeper they lie; what follows measures the
    # calls (a call whose cost grew with its depth would still make the larger about 7 times the smaller).
    recursion-try) printf 'Function Tr(n, acc)\n  For q = 1 To 2\n  Next\n  If n <= 0 Then Return acc\n  Try\n    Return Tr(n - 1, acc) + 1\n  Catch e\n    Return -1\n  End Try\nEnd Function\nVar deepest As Integer = Tr(%d, 0)\nVar total As Integer = 0\nFor k = 1 To 10\n  total = total + Tr(%d, 0)\nNext\nPrint total\n' "$((4 * n / 100))" "$((p / 100))" ;;
    methods) printf 'Class Counter\n  Var N As Integer = 0\n  Sub Add(d)\n    Me.N = Me.N + d\n  End Sub\nEnd Class\nVar c As Counter = New Counter()\nFor i = 1 To %d\n  c.Add(i Mod 7)\nNext\nPrint c.N\n' "$p" ;;
    esac
}

shapes="file-for file-while file-do two-texts function method property element element-key dictionary entry-key
        interpolation rebuilt rebuilt-empty literal number variable length-accent right-accent index-umlaut remove-keys
        ends-accent search-accent search-marks backwards-umlaut random-umlaut
        count nested elements counts calls methods recursion-try"
shapes="$shapes joiner-chain mark-chain"

printf '%-14s %s %10s\n' shape "$(growth_heads)" "bc / tree"
# The shapes whose growth from N to 4N is bounded (linear, with room for a loaded machine).
# (Not random-umlaut: reading at random, each read is a cache miss once the text and its index outgrow
# the caches, at 4N more than at N.)
linear_shapes=" rebuilt rebuilt-empty remove-keys joiner-chain mark-chain ends-accent search-accent search-marks backwards-umlaut recursion-try "
failed=0
for shape in $shapes; do
    time_shape "$shape"
    against=$(ratio "$bc_large" "$tree_large")
    mark=""
    if awk -v r="$against" 'BEGIN { exit !(r > 1.5) }'; then
        mark=" !"
        failed=1
    fi
    if [[ "$linear_shapes" == *" $shape "* ]] && grew_beyond 4.5; then
        mark="$mark ~"
        failed=1
    fi
    printf '%-14s %s %10s%s\n' "$shape" "$(growth_cells)" "$against" "$mark"
done
if ((failed)); then
    echo "the bytecode took more than 1.5 times the tree's time where marked !, or a shape grew more than" \
        "4.5 times from N to 4N where marked ~" >&2
    exit 1
fi
