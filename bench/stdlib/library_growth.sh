#!/usr/bin/env bash
# How the cost of the library calls that keep something between calls grows, on both engines: dates made,
# shifted, compared and written in a loop; one RegEx pattern used again and again, and a new pattern at
# every pass (more than the patterns a thread keeps); one database query run again and again, and a new
# query text at every pass (more than the statements a connection keeps); random numbers; pictures made,
# drawn on and dropped, every 1,000th one's method kept; a text of N pieces split, joined, searched,
# case-mapped, trimmed and sliced (its passes are its pieces; a sort's N log N would pass the limit).
# Each at N passes and at 4N; shown: the best wall times, the growth from N to 4N (about 4 where the cost
# is linear) and the bytecode's time against the tree's at 4N. The script fails when a shape grows more
# than 4.5 times from N to 4N.
#
#   bench/stdlib/library_growth.sh [path/to/tolvarine-host]
#
# N is 20,000 (TOLVARINE_GROWTH_N to change it); each run is timed TOLVARINE_BENCH_RUNS times (default 3)
# and the best time is kept.
set -euo pipefail

source "$(dirname "$0")/../language/common.sh"

n="${TOLVARINE_GROWTH_N:-20000}"

# program SHAPE PASSES: the program of a shape, its loop running PASSES times.
program() {
    local p=$2
    case $1 in
    dates) printf 'Var d As Object = DateAndTime.Create(2024, 3, 15, 10, 30, 0)\nVar n As Integer = 0\nFor i = 1 To %d\n  d = d.AddDays(1)\n  n = n + DateAndTime.DaysBetween("2024-01-01", d) + d.ToString().Length + d.Format("d MMMM yyyy").Length\nNext\nPrint n\n' "$p" ;;
    months) printf 'Var d As Object = DateAndTime.Create(1990, 1, 31)\nFor i = 1 To %d\n  d = DateAndTime.Create(1990 + i Mod 500, i Mod 12 + 1, i Mod 31 + 1).AddMonths(i Mod 25)\nNext\nPrint d.ToString()\n' "$p" ;;
    regex-same) printf 'Var n As Integer = 0\nFor i = 1 To %d\n  If RegEx.IsMatch("order-" + i + "@example.org", "^[a-z]+-[0-9]+@[a-z]+\\\\.org$") Then n = n + 1\nNext\nPrint n\n' "$p" ;;
    regex-new) printf 'Var n As Integer = 0\nFor i = 1 To %d\n  n = n + RegEx.Split("a1b22c333", "[0-9]{" + (i Mod 3 + 1) + "," + i + "}").Count\nNext\nPrint n\n' "$p" ;;
    query-same) printf 'Var db As Object = Database.InMemory()\ndb.Execute("CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT)")\ndb.Execute("INSERT INTO t(name) VALUES (?)", "tea")\nVar n As Integer = 0\nFor i = 1 To %d\n  n = n + db.Query("SELECT id, name FROM t WHERE id = ?", 1).Count\nNext\nPrint n\n' "$p" ;;
    query-new) printf 'Var db As Object = Database.InMemory()\ndb.Execute("CREATE TABLE t(id INTEGER PRIMARY KEY, name TEXT)")\ndb.Execute("INSERT INTO t(name) VALUES (?)", "tea")\nVar n As Integer = 0\nFor i = 1 To %d\n  n = n + db.Scalar("SELECT count(*) FROM t WHERE id < " + i)\nNext\nPrint n\n' "$p" ;;
    pictures) printf 'Var kept As Object = []\nVar n As Integer = 0\nFor i = 1 To %d\n  Var p As Object = Graphics.CreatePicture(40, 30)\n  p.SetFillColor(i Mod 255, 0, 0)\n  p.FillRectangle(i Mod 30, 5, 10, 10)\n  If i Mod 1000 = 0 Then kept.Append(p.Clear)\n  n = n + p.Width\nNext\nPrint n + kept.Count\n' "$p" ;;
    texts) printf 'Var s As String = "ab,".Repeat(%d)\nVar parts As Array = s.Split(",")\nVar j As String = parts.Join(";")\nVar n As Integer = parts.Count + j.Length + s.ToUppercase().Length + (" " + s + " ").Trim().Length\nn = n + parts.Slice(1, parts.Count - 1).Count + s.Split("b,a").Count + s.IndexOf("ab,x") + j.IndexOf("aab")\nIf s.Contains("b,,") Or parts.Contains("x") Then n = n + 1\nPrint n\n' "$p" ;;
    random) printf 'Var n As Double = 0.0\nFor i = 1 To %d\n  n = n + Math.Random() + Math.RandomInt(1, 6)\nNext\nPrint n > 0\n' "$p" ;;
    esac
}

printf '%-12s %s %10s\n' shape "$(growth_heads)" "bc / tree"
failed=0
for shape in dates months regex-same regex-new query-same query-new random pictures texts; do
    time_shape "$shape"
    mark=""
    if grew_beyond 4.5; then
        mark=" ~"
        failed=1
    fi
    printf '%-12s %s %10s%s\n' "$shape" "$(growth_cells)" "$(ratio "$bc_large" "$tree_large")" "$mark"
done
if ((failed)); then
    echo "a shape grew more than 4.5 times from N to 4N where marked ~" >&2
    exit 1
fi
