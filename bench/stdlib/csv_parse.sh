#!/usr/bin/env bash
# CSV.Parse of a 43 MB text of 1,000,000 rows (quoted fields with delimiters and doubled quotes, empty
# fields at the ends), beside CPython's csv.reader on the same text: the time of the parse alone in each
# program (read and print excluded), the best of TOLVARINE_BENCH_RUNS (default 3) runs. The same text with
# a TAB delimiter as well. Looking at the run's stop (every 64 kB) is part of what is measured.
#
#   bench/stdlib/csv_parse.sh [path/to/tolvarine-host]
set -euo pipefail

source "$(dirname "$0")/../language/common.sh"

python=${PYTHON:-$([ -x /usr/bin/python3 ] && echo /usr/bin/python3 || python3 -c 'import sys; print(sys.executable)')}

for delimiter in comma tab; do
    d=$([ $delimiter = comma ] && echo , || printf '\t')
    "$python" - "$work/$delimiter.csv" "$d" <<'END'
import csv, sys
with open(sys.argv[1], "w", newline="", encoding="utf-8") as out:
    writer = csv.writer(out, delimiter=sys.argv[2], lineterminator="\n")
    for i in range(1000000):
        writer.writerow(["", "Person %d" % i, "say \"hi\", %d" % i, "café", ""])
END
    cat >"$work/$delimiter.code" <<END
Var text As String = FileAndFolder.ReadFile("$work/$delimiter.csv")
Var started As Integer = System.CurrentTimeMillis()
Var rows As Array = CSV.Parse(text, "$( [ $delimiter = comma ] && echo , || echo '\t')")
Print System.CurrentTimeMillis() - started
END
    cat >"$work/$delimiter.py" <<END
import csv, io, time
text = open("$work/$delimiter.csv", encoding="utf-8", newline="").read()
started = time.perf_counter()
rows = list(csv.reader(io.StringIO(text, newline=""), delimiter="$( [ $delimiter = comma ] && echo , || echo '\t')"))
print(int((time.perf_counter() - started) * 1000))
END
    ours=$(for ((r = 0; r < runs; ++r)); do "$host" "$work/$delimiter.code"; done | sort -n | head -n 1)
    theirs=$(for ((r = 0; r < runs; ++r)); do "$python" "$work/$delimiter.py"; done | sort -n | head -n 1)
    printf 'CSV.Parse, %s, 1,000,000 rows of %s kB (load %s): tolvarine %s ms, python3 csv.reader %s ms, ratio %s\n' \
        "$delimiter" "$(($(stat -c %s "$work/$delimiter.csv") / 1000))" "$(cut -d' ' -f1 /proc/loadavg)" \
        "$ours" "$theirs" "$(awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "%.2f", a / b }')"
done
