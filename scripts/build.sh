#!/usr/bin/env bash
# Sets up the machine and builds the project into build/, configured as scripts/test.sh configures it;
# arguments go to the build (`--target X`).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/setup.sh
source scripts/environment.sh
configure_plain_tree
cmake --build build -j "$tolvarine_jobs" "$@"
