#!/usr/bin/env bash
# Start-up of the headless host: wall time from start to exit of a program that is `Print 1`, beside
# `python3 -c "print(1)"` on the same machine; the median of RUNS (default 30) starts each, after three
# warm-up starts. The budget is python3's time. Also shows the shared libraries the host loads for it.
# python3 is the system's (/usr/bin/python3) when there is one, else the interpreter behind `python3`
# (sys.executable, not a version manager's wrapper script around it); PYTHON names another.
# hyperfine is used when it is installed, else a loop in bash.
#   bench/app/print1.sh [BUILD_DIR]
set -euo pipefail
build=$(realpath "${1:-build}")
runs=${RUNS:-30}
host=$build/bin/tolvarine-host
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'Print 1\n' >"$work/print1.code"
python=${PYTHON:-$([ -x /usr/bin/python3 ] && echo /usr/bin/python3 || python3 -c 'import sys; print(sys.executable)')}

median_ms() { # COMMAND...: the median wall time in ms
    if command -v hyperfine >/dev/null; then
        hyperfine -N -w 3 -r "$runs" --export-json "$work/times.json" "$*" >/dev/null 2>&1
        python3 -c 'import json,statistics,sys; print("%.1f" % (1000 * statistics.median(json.load(open(sys.argv[1]))["results"][0]["times"])))' "$work/times.json"
        return
    fi
    for _ in 1 2 3; do "$@" >/dev/null; done
    for _ in $(seq "$runs"); do
        local start end
        start=$(date +%s%N)
        "$@" >/dev/null
        end=$(date +%s%N)
        echo $(((end - start) / 1000))
    done | sort -n | awk '{a[NR]=$1} END {printf "%.1f\n", a[int((NR+1)/2)] / 1000}'
}

ours=$(median_ms "$host" "$work/print1.code")
theirs=$(median_ms "$python" -c 'print(1)')
libraries=$(LD_DEBUG=files "$host" "$work/print1.code" 2>&1 >/dev/null | grep -c 'file=.*\[0\];  needed by' || true)
printf '%-14s %7s ms  (%s shared libraries loaded)\n' "tolvarine-host" "$ours" "$libraries"
printf '%-14s %7s ms\n' "python3" "$theirs"
awk -v a="$ours" -v b="$theirs" 'BEGIN { exit !(a <= b) }'
