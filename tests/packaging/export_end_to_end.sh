#!/usr/bin/env bash
# The export dialog of the real IDE, driven with keys and clicks offscreen, through the save panel:
# - an app name of 264 characters proposes a file name that fits 255 bytes, and Export stays enabled;
# - the first panel opens in the home folder, the next where the project's last package went;
# - a name typed without ".tApp" whose package exists asks before replacing it (and No keeps it).
#   export_end_to_end.sh IDE_BINARY
set -euo pipefail
ide=$1
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
project=$work/Quiz.tolvarine
mkdir -p "$project" "$work/home" "$work/out"
printf 'Print "quiz"\n' >"$project/Main.code"
long=$(printf 'n%.0s' $(seq 264))
short=$(printf 'n%.0s' $(seq 250))
cat >"$work/script" <<SCRIPT
wait-window
press Ctrl+Shift+E
wait-top-level tolvarine::ExportAppView
mouse-click named:appName
press Ctrl+A
keys $long
mouse-click named:export
save-panel $work/home|$short.tApp
press Ctrl+A
keys $work/out/Quiz
press Return
wait-file $work/out/Quiz.tApp TAPP
wait-path $work/first-copied
press Ctrl+Shift+E
wait-top-level tolvarine::ExportAppView
mouse-click named:export
save-panel $work/out|$short.tApp
press Ctrl+A
keys Quiz
press Return
expect-dialog already exists
press Escape
save-panel $work/out|Quiz
press Escape
quit
SCRIPT
HOME=$work/home XDG_DATA_HOME=$work/home/data XDG_CONFIG_HOME=$work/home/config TOLVARINE_INSTANCE= \
  TOLVARINE_TEST_SCRIPT=$work/script QT_QPA_PLATFORM=offscreen timeout 60 "$ide" "$project" >"$work/log" 2>&1 &
pid=$!
for _ in $(seq 600); do [ -f "$work/out/Quiz.tApp" ] && break; sleep 0.1; done
cp "$work/out/Quiz.tApp" "$work/first.tApp" 2>/dev/null || true
touch "$work/first-copied"
status=0
wait "$pid" || status=$?
pid=
if [ "$status" != 0 ]; then cat "$work/log"; echo "the export by hand failed (status $status)"; exit 1; fi
cmp -s "$work/out/Quiz.tApp" "$work/first.tApp" || { echo "the package was replaced without asking"; exit 1; }
echo ok
