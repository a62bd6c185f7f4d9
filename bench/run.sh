#!/usr/bin/env bash
# The interpreter next to the interpreters our users would otherwise pick: every program under
# bench/programs runs in Tolvarine, Python 3 and Lua 5.4; the outputs must agree, and a table shows the
# median wall time of each, the ratio of ours to Python and to Lua, and each one's peak memory.
#
#   bench/run.sh [program...]        (default: every program under bench/programs)
#   bench/run.sh --scaled [name...]  the programs our speed is judged on, scaled to run a second or so and
#                                    timed in interleaved rounds (bench/scaled.py names them), with
#                                    LuaJIT's interpreter (luajit -joff) as a fourth column
#
# TOLVARINE_BENCH_RUNS (default 5) sets the timed runs per program and language. The host is built in
# Release form in build-bench/ (TOLVARINE_BENCH_BUILD overrides the folder). Timings on a shared
# machine wander: compare medians of several runs, never single runs.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
programs="$root/bench/programs"
build="${TOLVARINE_BENCH_BUILD:-$root/build-bench}"
runs="${TOLVARINE_BENCH_RUNS:-5}"
# Python as its users run it: buffered output, and the system's interpreter rather than a version
# manager's shim script, whose own start-up would be timed.
unset PYTHONUNBUFFERED
python=python3
[[ -x /usr/bin/python3 ]] && python=/usr/bin/python3

need=()
command -v lua5.4 >/dev/null || need+=(lua5.4)
command -v luajit >/dev/null || need+=(luajit)
command -v hyperfine >/dev/null || need+=(hyperfine)
command -v python3 >/dev/null || [[ -x /usr/bin/python3 ]] || need+=(python3)
[[ -x /usr/bin/time ]] || need+=(time)
if ((${#need[@]})); then
    echo "installing ${need[*]}" >&2
    if [[ $(id -u) -eq 0 ]]; then
        apt-get install -y "${need[@]}" >/dev/null || { apt-get update >/dev/null && apt-get install -y "${need[@]}" >/dev/null; }
    else
        sudo apt-get install -y "${need[@]}" >/dev/null
    fi
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target tolvarine-host >/dev/null
host="$build/bin/tolvarine-host"

if [[ ${1:-} == --scaled ]]; then
    shift
    exec python3 "$root/bench/scaled.py" "$host" "$python" "$runs" "$@"
fi

if (($#)); then
    names=("$@")
else
    names=()
    for f in "$programs"/*.tol; do names+=("$(basename "$f" .tol)"); done
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

command_for() { # language program
    case $1 in
    tolvarine) echo "$host $programs/$2.tol" ;;
    python) echo "$python $programs/$2.py" ;;
    lua) echo "lua5.4 $programs/$2.lua" ;;
    esac
}

languages=(tolvarine python lua)
failed=0
for name in "${names[@]}"; do
    for lang in "${languages[@]}"; do
        # One untimed run checks the output and measures the peak resident memory.
        if ! /usr/bin/time -f '%M' -o "$work/$name.$lang.rss" $(command_for "$lang" "$name") \
            >"$work/$name.$lang.out" 2>"$work/$name.$lang.err"; then
            echo "$name: $lang failed" >&2
            cat "$work/$name.$lang.err" >&2
            failed=1
        fi
    done
    for lang in python lua; do
        if ! cmp -s "$work/$name.tolvarine.out" "$work/$name.$lang.out"; then
            echo "$name: the output of tolvarine and $lang differ" >&2
            diff "$work/$name.tolvarine.out" "$work/$name.$lang.out" | head -n 5 >&2
            failed=1
        fi
    done
    for lang in "${languages[@]}"; do
        hyperfine -N --style none --warmup 1 --runs "$runs" --export-json "$work/$name.$lang.json" \
            "$(command_for "$lang" "$name")" >/dev/null 2>&1
    done
done

python3 - "$work" "${names[@]}" <<'END'
import json, sys
work, names = sys.argv[1], sys.argv[2:]
langs = ["tolvarine", "python", "lua"]

def median(name, lang):
    with open(f"{work}/{name}.{lang}.json") as f:
        return json.load(f)["results"][0]["median"]

def peak(name, lang):
    with open(f"{work}/{name}.{lang}.rss") as f:
        return int(f.read().split()[-1]) / 1024

print(f"{'program':<12} {'tolvarine':>10} {'python3':>10} {'lua5.4':>10} {'÷python':>8} {'÷lua':>8}"
      f" {'MB ours':>8} {'MB py':>8} {'MB lua':>8}")
for name in names:
    t = {l: median(name, l) for l in langs}
    m = {l: peak(name, l) for l in langs}
    print(f"{name:<12} {t['tolvarine']:>9.3f}s {t['python']:>9.3f}s {t['lua']:>9.3f}s"
          f" {t['tolvarine'] / t['python']:>8.2f} {t['tolvarine'] / t['lua']:>8.2f}"
          f" {m['tolvarine']:>8.1f} {m['python']:>8.1f} {m['lua']:>8.1f}")
END
exit $failed
