#!/usr/bin/env bash
# JSON.Parse of a 13 MB text of 200,000 records, beside CPython's json.loads on the same file: the whole
# program (start, read the file, parse, print the count), the best wall and the best CPU time (user and
# system) of TOLVARINE_BENCH_RUNS (default 3) runs; on a busy machine the CPU times are the ones to compare.
# The budget is python3's time. Also a Date.Parse of a 10 MB text, which is refused by its length.
# python3 is the system's (/usr/bin/python3) when there is one, else the interpreter behind `python3`
# (not a version manager's wrapper script around it); PYTHON names another.
#
#   bench/stdlib/json_parse.sh [path/to/tolvarine-host]
set -euo pipefail

source "$(dirname "$0")/../language/common.sh"

python=${PYTHON:-$([ -x /usr/bin/python3 ] && echo /usr/bin/python3 || python3 -c 'import sys; print(sys.executable)')}
if ! [[ -x "$python" ]]; then
    echo "python3 is needed to write the records and to time json.loads" >&2
    exit 2
fi

"$python" - "$work/records.json" <<'END'
import json, sys
records = [{"id": i, "name": "Person %d" % i, "score": (i % 1000) / 4, "ok": i % 3 == 0} for i in range(200000)]
with open(sys.argv[1], "w") as out:
    json.dump(records, out)
END

cat >"$work/parse.code" <<END
Var text As String = FileAndFolder.ReadFile("$work/records.json")
Var records As Array = JSON.Parse(text)
Print records.Count
END
cat >"$work/parse.py" <<END
import json
with open("$work/records.json", encoding="utf-8") as f:
    records = json.loads(f.read())
print(len(records))
END
cat >"$work/read.code" <<END
Var text As String = FileAndFolder.ReadFile("$work/records.json")
Print "read"
END
cat >"$work/date.code" <<'END'
Var text As String = "2025-03-07"
While text.Length < 10000000
  text = text + text
End While
Var started As Integer = DateAndTime.TimestampMillis()
Var parsed As Object = DateAndTime.Parse(text, "yyyy-MM-dd")
Print DateAndTime.TimestampMillis() - started
END

size=$(($(stat -c %s "$work/records.json") / 1000))
ours=$(($(best_ns "$host" "$work/parse.code") / 1000000))
ours_cpu=$(best_cpu_ms "$host" "$work/parse.code")
reading=$(best_cpu_ms "$host" "$work/read.code")
theirs=$(($(best_ns "$python" "$work/parse.py") / 1000000))
theirs_cpu=$(best_cpu_ms "$python" "$work/parse.py")
date=$("$host" "$work/date.code")
printf 'JSON.Parse of %s kB, 200,000 records (load %s):\n' "$size" "$(cut -d' ' -f1 /proc/loadavg)"
printf '  tolvarine %s ms wall, %s ms CPU (starting and reading the file alone: %s ms CPU)\n' "$ours" "$ours_cpu" "$reading"
printf '  python3   %s ms wall, %s ms CPU\n' "$theirs" "$theirs_cpu"
printf '  ratio of CPU times %s (budget 1.0)\n' "$(awk -v a="$ours_cpu" -v b="$theirs_cpu" 'BEGIN { printf "%.2f", a / b }')"
printf 'Date.Parse of a 10 MB text: %s ms (refused by its length)\n' "$date"
awk -v a="$ours_cpu" -v b="$theirs_cpu" 'BEGIN { exit !(a <= b) }'
