#!/usr/bin/env bash
# XML.ParseString of a 12 MB document of 200,000 items and its ToString, beside CPython's
# xml.etree.ElementTree (fromstring and tostring) on the same file: the whole program (start, read the
# file, parse, write, print a count), the best CPU time (user and system) of TOLVARINE_BENCH_RUNS
# (default 3) runs. The budget is python3's time.
#
#   bench/stdlib/xml_parse.sh [path/to/tolvarine-host]
set -euo pipefail

source "$(dirname "$0")/../language/common.sh"

python=${PYTHON:-$([ -x /usr/bin/python3 ] && echo /usr/bin/python3 || python3 -c 'import sys; print(sys.executable)')}

"$python" - "$work/items.xml" <<'END'
import sys
items = "".join('<item id="%d"><name>n%d</name><v>x &amp; y</v></item>' % (i, i) for i in range(200000))
with open(sys.argv[1], "w", encoding="utf-8") as out:
    out.write("<list>\n" + items + "\n</list>")
END

cat >"$work/parse.code" <<END
Var text As String = FileAndFolder.ReadFile("$work/items.xml")
Var d As Object = XML.ParseString(text)
Print d.ToString().Length
END
cat >"$work/read.code" <<END
Var text As String = FileAndFolder.ReadFile("$work/items.xml")
Print text.Length
END
cat >"$work/parse.py" <<END
import xml.etree.ElementTree as tree
with open("$work/items.xml", encoding="utf-8") as f:
    root = tree.fromstring(f.read())
print(len(tree.tostring(root, encoding="unicode")))
END

size=$(($(stat -c %s "$work/items.xml") / 1000))
ours=$(best_cpu_ms "$host" "$work/parse.code")
reading=$(best_cpu_ms "$host" "$work/read.code")
theirs=$(best_cpu_ms "$python" "$work/parse.py")
printf 'XML.ParseString and ToString of %s kB, 200,000 items (load %s):\n' "$size" "$(cut -d' ' -f1 /proc/loadavg)"
printf '  tolvarine %s ms CPU (starting and reading the file alone: %s ms CPU)\n' "$ours" "$reading"
printf '  python3   %s ms CPU\n' "$theirs"
printf '  ratio of CPU times %s (budget 1.0)\n' "$(awk -v a="$ours" -v b="$theirs" 'BEGIN { printf "%.2f", a / b }')"
awk -v a="$ours" -v b="$theirs" 'BEGIN { exit !(a <= b) }'
