# Shared by the whole-program timing scripts of this folder; sourced, not run.
# Sets `here`, `host` (the first argument, else build/bin/tolvarine-host), `runs` (TOLVARINE_BENCH_RUNS,
# default 3) and `work` (a temporary folder removed on exit), and defines best_ns and peak_kb.

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
host="${1:-$here/../../build/bin/tolvarine-host}"
runs="${TOLVARINE_BENCH_RUNS:-3}"
if [[ ! -x "$host" ]]; then
    echo "tolvarine-host not found at $host (pass its path as the first argument)" >&2
    exit 2
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# best_ns COMMAND [ARGUMENTS...]: the best wall time of `runs` runs in nanoseconds; a failing run ends the
# script with its error output.
best_ns() {
    local best=""
    for ((r = 0; r < runs; ++r)); do
        local start end
        start=$(date +%s%N)
        if ! "$@" >/dev/null 2>"$work/stderr"; then
            cat "$work/stderr" >&2
            exit 1
        fi
        end=$(date +%s%N)
        local t=$((end - start))
        if [[ -z "$best" || $t -lt $best ]]; then best=$t; fi
    done
    echo "$best"
}

# peak_kb COMMAND [ARGUMENTS...]: the peak resident memory of one run in KB; its output is thrown away.
peak_kb() {
    /usr/bin/time -f '%M' -o "$work/rss" "$@" >/dev/null 2>&1
    tail -n 1 "$work/rss"
}
