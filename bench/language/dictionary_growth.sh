#!/usr/bin/env bash
# How the cost of filling a dictionary grows, on both engines: text keys, number keys (stored as their
# text), filling then looking every key up, and filling a copy of a large dictionary, each at N keys and
# at 4N. Shown: the best wall time of each, the growth from N to 4N (about 4 where filling is linear,
# about 16 where it is quadratic) and the peak memory at 4N. The script fails when any growth is above 10:
# a large dictionary's index and entries grow by a constant factor, so every key is placed a constant
# number of times on average; what a linear fill shows above 4 is the index outgrowing the caches at 4N
# and other work on the machine, which takes it to 6-8 on a busy one.
#
#   bench/language/dictionary_growth.sh [path/to/tolvarine-host]
#
# N is 250,000 (TOLVARINE_GROWTH_N to change it); each run is timed a few times (TOLVARINE_BENCH_RUNS,
# default 3) and the best time is kept.
set -euo pipefail

source "$(dirname "$0")/common.sh"

n="${TOLVARINE_GROWTH_N:-250000}"

# program SHAPE KEYS: the program of a shape with KEYS keys.
program() {
    local k=$2
    case $1 in
    text-keys) printf 'Var d As Dictionary = {}\nFor i = 1 To %d\n  d["k" + i] = i\nNext\nPrint d.Count\n' "$k" ;;
    number-keys) printf 'Var d As Dictionary = {}\nFor i = 1 To %d\n  d[i] = i\nNext\nPrint d.Count\n' "$k" ;;
    look-up) printf 'Var d As Dictionary = {}\nFor i = 1 To %d\n  d["k" + i] = i\nNext\nVar total As Integer = 0\nFor i = 1 To %d\n  If d.ContainsKey("k" + i) Then total = total + d["k" + i]\nNext\nPrint total\n' "$k" "$k" ;;
    copy) printf 'Var a As Dictionary = {}\nFor i = 1 To %d\n  a["k" + i] = i\nNext\nVar b As Dictionary = a\nFor i = 1 To %d\n  b["n" + i] = i\nNext\nPrint a.Count + b.Count\n' "$((k / 2))" "$((k / 2))" ;;
    esac
}

shapes="text-keys number-keys look-up copy"

printf '%-12s %s %9s\n' shape "$(growth_heads)" "MB at 4N"
failed=0
for shape in $shapes; do
    time_shape "$shape"
    peak=$(peak_kb "$host" "$work/$shape.large.code")
    mark=""
    if grew_beyond 10; then
        mark=" !"
        failed=1
    fi
    printf '%-12s %s %9s%s\n' "$shape" "$(growth_cells)" "$((peak / 1024))" "$mark"
done
if ((failed)); then
    echo "filling a dictionary grew more than 10 times from N to 4N keys where marked !" >&2
    exit 1
fi
