#!/usr/bin/env bash
# Times the form runtime through the test host on the offscreen platform: Show of 500 controls, a 10 ms
# timer over 10 s, 100,000 label writes. Figures, not tests. Usage: bench/forms/runtime/run.sh [build dir]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../../../build}
export QT_QPA_PLATFORM=offscreen TOLVARINE_HOST_WIDGETS=1
for program in show500 timer textwrites; do
  "$build/bin/tolvarine-host" "$here/$program.code"
done
