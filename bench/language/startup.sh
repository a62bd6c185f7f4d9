#!/usr/bin/env bash
# Start-up: the host on an empty program next to Lua 5.4 on an empty file, and the host's --version (the
# loader's and static initialisers' share, before any run), in interleaved rounds (paired.py), with each
# one's page faults, which dominate a start this short, and the shared libraries the host maps. The budget
# is 2x Lua's time.
#
#   bench/language/startup.sh [path/to/tolvarine-host]     (a Release build; TOLVARINE_BENCH_RUNS rounds, default 40)
set -euo pipefail

source "$(dirname "$0")/common.sh"
rounds="${TOLVARINE_BENCH_RUNS:-40}"
: >"$work/empty.code"
: >"$work/empty.lua"

uptime
python3 "$here/paired.py" "$rounds" "lua=lua5.4 $work/empty.lua" "host=$host $work/empty.code" \
    "version=$host --version"
for command in "lua5.4 $work/empty.lua" "$host $work/empty.code"; do
    /usr/bin/time -f '%R' -o "$work/faults" $command >/dev/null
    printf '%-12s %6s page faults\n' "${command%% *}" "$(tail -n 1 "$work/faults")"
done
# The shared libraries the loader maps before the host's first statement, and the names it binds on the way.
libraries=$(LD_DEBUG=files "$host" "$work/empty.code" 2>&1 >/dev/null | grep -c 'generating link map' || true)
bindings=$(LD_DEBUG=bindings "$host" "$work/empty.code" 2>&1 >/dev/null | grep -c 'binding file' || true)
echo "host: $libraries shared libraries loaded beside the loader, $bindings names bound"
uptime
