#!/usr/bin/env bash
# Sets up the machine (as root, on Debian 12), builds the IDE into build/ and starts it. Arguments are
# handed to the IDE: a project folder to open, e.g. `bash scripts/run.sh ~/Projects/Demo.tolvarine`.
set -euo pipefail
args=()
for arg in "$@"; do args+=("$(realpath -m -- "$arg")"); done
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
# Said before the long build, not after it: the IDE opens windows and needs a display to open them on.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run: Tolvarine IDE needs a graphical session: neither DISPLAY nor WAYLAND_DISPLAY is set (start it from a desktop, or under Xvfb)." >&2
  exit 1
fi
bash scripts/build.sh --target tolvarine-ide
echo "run: starting build/bin/tolvarine-ide"
exec build/bin/tolvarine-ide "${args[@]}"
