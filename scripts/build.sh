#!/usr/bin/env bash
# Sets up the machine and builds the project into build/, configured as scripts/test.sh configures it;
# arguments go to the build (`--target X`).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
echo "build: checking the packages the build needs (scripts/setup.sh)"
bash scripts/setup.sh
source scripts/environment.sh
echo "build: configuring build/"
configure_plain_tree
echo "build: compiling with $tolvarine_jobs jobs (the first time about 25 core-minutes; later only what changed)"
cmake --build build -j "$tolvarine_jobs" "$@"
