#!/usr/bin/env bash
# Sets up the machine (as root, on Debian 12), builds the IDE into build/ and starts it. Arguments are
# handed to the IDE: a project folder to open, e.g. `bash scripts/run.sh ~/Projects/Demo.tolvarine`.
set -euo pipefail
args=()
for arg in "$@"; do args+=("$(realpath -m -- "$arg")"); done
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/build.sh --target tolvarine-ide
exec build/bin/tolvarine-ide "${args[@]}"
