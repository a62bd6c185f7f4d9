#!/usr/bin/env bash
# An error re-thrown by a Catch at every level of a deep recursion: the time at 2,000, 4,000, 8,000 and
# 16,000 levels and each time against the one before. Each level catches the error from below and
# throws its own, so the work is one throw per level and the time must grow linearly (a ratio near 2),
# also in the sanitizer build (pass its tolvarine-host), where every throw used to clear the marks of
# the whole stack above it.
#
#   bench/language/rethrow.sh [path/to/tolvarine-host]
set -euo pipefail

source "$(dirname "$0")/common.sh"

program() { # depth
    cat <<EOF2
Function Down(n)
  If n = 0 Then Throw "bottom"
  Try
    Down(n - 1)
  Catch e
    Throw "failed below " + n
  End Try
  Return 0
End Function
Try
  Down($1)
Catch e
  Print e
End Try
EOF2
}

previous=""
for depth in 2000 4000 8000 16000; do
    program "$depth" >"$work/rethrow.code"
    if [[ "$("$host" "$work/rethrow.code")" != "Error (line 6): failed below $depth" ]]; then
        echo "the re-throw at $depth levels did not end as expected" >&2
        exit 1
    fi
    ns=$(best_ns "$host" "$work/rethrow.code")
    awk -v d="$depth" -v t="$ns" -v p="$previous" 'BEGIN {
        if (p == "") printf "%6d levels %8.3f s\n", d, t / 1e9
        else printf "%6d levels %8.3f s  (%.2fx the time of half as many)\n", d, t / 1e9, t / p
    }'
    previous=$ns
done
