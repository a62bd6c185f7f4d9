#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test. Exits non-zero when any test fails.
#   TOLVARINE_JOBS      parallel jobs (default: all cores)
#   TOLVARINE_FUZZ_SECONDS  seconds each fuzzer runs (default 30; 0 skips the fuzzers)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/setup.sh

jobs=${TOLVARINE_JOBS:-$(nproc)}
export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
export QT_QPA_PLATFORM=offscreen

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVARINE_TESTS=ON >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build -j "$jobs" --output-on-failure --timeout 600

fuzz_seconds=${TOLVARINE_FUZZ_SECONDS:-30}
if [ "$fuzz_seconds" != 0 ] && command -v clang++ >/dev/null && [ -d fuzz ]; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTOLVARINE_TESTS=OFF -DTOLVARINE_FUZZ=ON -DTOLVARINE_FUZZ_SECONDS="$fuzz_seconds" >/dev/null
  cmake --build build-fuzz -j "$jobs"
  ctest --test-dir build-fuzz -j "$jobs" -L fuzz --output-on-failure
fi
