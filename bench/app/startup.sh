#!/usr/bin/env bash
# Start-up of the IDE: wall time from starting the program on a project of 200 files to its first
# painted main window, beside the start-up of the headless test host on an empty program. Median of
# RUNS (default 7) starts each. Under Xvfb when xvfb-run is there (QT_QPA_PLATFORM=xcb), else offscreen.
#   bench/app/startup.sh [BUILD_DIR]
set -euo pipefail
build=$(realpath "${1:-build}")
runs=${RUNS:-7}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
project=$work/Big.tolvarine
mkdir -p "$project" "$work/home"
printf 'Print "Hello"\n' > "$project/Main.code"
for i in $(seq 1 199); do
  folder=$project/part$(( i % 10 ))
  mkdir -p "$folder"
  for line in $(seq 1 40); do echo "Print \"file $i line $line\""; done > "$folder/File$i.code"
done
printf 'Print 1\n' > "$work/empty.code"
export HOME=$work/home XDG_DATA_HOME=$work/home/data XDG_CONFIG_HOME=$work/home/config TOLVARINE_INSTANCE=

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

ide_once() {
  local start end
  start=$(date +%s%3N)
  end=$(TOLVARINE_STARTUP_REPORT=1 "$build/bin/tolvarine-ide" "$project" 2>/dev/null | awk '/first-paint-ms/ {print $2}')
  echo $(( end - start ))
}
host_once() {
  local start end
  start=$(date +%s%3N)
  QT_QPA_PLATFORM=offscreen "$build/bin/tolvarine-host" "$work/empty.code" >/dev/null
  end=$(date +%s%3N)
  echo $(( end - start ))
}

if command -v xvfb-run >/dev/null && [ -z "${INSIDE_XVFB:-}" ]; then
  exec env INSIDE_XVFB=1 xvfb-run -a -s "-screen 0 1400x900x24" bash "$0" "$build"
fi
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-$([ -n "${INSIDE_XVFB:-}" ] && echo xcb || echo offscreen)}
ide_once >/dev/null # warm the file cache
ide=$(for _ in $(seq "$runs"); do ide_once; done | median)
host=$(for _ in $(seq "$runs"); do host_once; done | median)
echo "IDE start to first painted main window, 200-file project ($QT_QPA_PLATFORM): ${ide} ms (median of $runs; budget 500 ms)"
echo "Test host start and run of an empty program: ${host} ms"
[ "$ide" -lt 500 ]
