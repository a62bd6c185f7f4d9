# Shared by the whole-program timing scripts of this folder; sourced, not run.
# Sets `here`, `host` (the first argument, else build/bin/tolvarine-host), `runs` (TOLVARINE_BENCH_RUNS,
# default 3) and `work` (a temporary folder removed on exit), and defines best_ns, best_cpu_ms, peak_kb, ms,
# ratio, time_sizes and, for the growth scripts, growth_heads, time_shape, grew_beyond and growth_cells.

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

# best_cpu_ms COMMAND...: the least user plus system time of `runs` runs, in ms.
best_cpu_ms() {
    for ((r = 0; r < runs; ++r)); do
        /usr/bin/time -f '%U %S' -o "$work/cpu" "$@" >/dev/null 2>&1
        awk '{ printf "%d\n", ($1 + $2) * 1000 }' "$work/cpu"
    done | sort -n | head -n 1
}

# peak_kb COMMAND [ARGUMENTS...]: the peak resident memory of one run in KB; its output is thrown away.
peak_kb() {
    /usr/bin/time -f '%M' -o "$work/rss" "$@" >/dev/null 2>&1
    tail -n 1 "$work/rss"
}

# ms NANOSECONDS
ms() { awk -v t="$1" 'BEGIN { printf "%.0f", t / 1e6 }'; }
# ratio A B: A / B to two places
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

# time_sizes SMALL LARGE: the best times of two programs (a shape at N and at 4N) on both engines, in
# tree_small, tree_large, bc_small and bc_large.
time_sizes() {
    tree_small=$(TOLVARINE_ENGINE=tree best_ns "$host" "$1")
    tree_large=$(TOLVARINE_ENGINE=tree best_ns "$host" "$2")
    bc_small=$(TOLVARINE_ENGINE=bytecode best_ns "$host" "$1")
    bc_large=$(TOLVARINE_ENGINE=bytecode best_ns "$host" "$2")
}

# The growth scripts: each writes a shape's program with its own `program SHAPE PASSES` and times it at
# `n` passes and at 4n on both engines; a row shows the times, each engine's growth from N to 4N and a
# last column of the script's own.

# growth_heads: the heads of a row's timing columns.
growth_heads() { printf '%9s %9s %7s %9s %9s %7s' "tree N" "tree 4N" growth "bc N" "bc 4N" growth; }

# time_shape SHAPE: writes the shape's program at n and at 4n passes and times both (time_sizes).
time_shape() {
    program "$1" "$n" >"$work/$1.small.code"
    program "$1" $((4 * n)) >"$work/$1.large.code"
    time_sizes "$work/$1.small.code" "$work/$1.large.code"
}

# grew_beyond LIMIT: whether either engine's time grew more than LIMIT times from N to 4N.
grew_beyond() {
    awk -v t="$(ratio "$tree_large" "$tree_small")" -v b="$(ratio "$bc_large" "$bc_small")" -v l="$1" \
        'BEGIN { exit !(t > l || b > l) }'
}

# growth_cells: a row's timing columns, under growth_heads.
growth_cells() {
    printf '%7sms %7sms %7s %7sms %7sms %7s' "$(ms "$tree_small")" "$(ms "$tree_large")" \
        "$(ratio "$tree_large" "$tree_small")" "$(ms "$bc_small")" "$(ms "$bc_large")" "$(ratio "$bc_large" "$bc_small")"
}
