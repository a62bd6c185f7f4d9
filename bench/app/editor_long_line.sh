#!/usr/bin/env bash
# A file of one 3.9-million-character line in the real IDE (offscreen): the longest the GUI thread is held
# (and the GUI thread's CPU time) by
#  1. its first open, from the open to the editor showing it;
#  2. a reload while it is shown, after another program changed the line;
#  3. a reload behind another tab, then a switch to its tab.
# Budget 200 ms a hold.
#   bench/app/editor_long_line.sh [BUILD_DIR]
set -euo pipefail
source "$(dirname "$0")/common.sh"
helper=
trap '[ -n "$helper" ] && kill "$helper" 2>/dev/null; rm -rf "$work"' EXIT
project=$work/Long.tolvarine
mkdir -p "$project"
printf 'Print 1\n' >"$project/Main.code"
long_line() { # LETTER FILE
  { printf 'Var s As String = "'; head -c 3900000 /dev/zero | tr '\0' "$1"; printf '"\nPrint s\n'; } >"$2"
}
long_line x "$project/Long.code"

# Another program's writes, each when the script asks for one (the script's own write-file takes a line).
(
  for letter in y z; do
    while [ ! -e "$work/go-$letter" ]; do sleep 0.05; done
    long_line "$letter" "$work/next"
    mv "$work/next" "$project/Long.code"
    touch "$work/written-$letter"
  done
) &
helper=$!

cat >"$work/script" <<EOF
wait-window
wait-idle
reset-figures
open Long.code
wait-idle
wait-editor xxxxxxxxxx"
pause 300
figures
reset-figures
write-file $work/go-y 1
wait-path $work/written-y
come-back
wait-idle
wait-editor yyyyyyyyyy"
pause 300
figures
open Main.code
wait-idle
write-file $work/go-z 1
wait-path $work/written-z
come-back
wait-idle
pause 300
reset-figures
open Long.code
wait-idle
wait-editor zzzzzzzzzz"
pause 300
figures
quit
EOF
TOLVARINE_TEST_SCRIPT=$work/script timeout 300 "$ide" "$project" 2>"$work/err" >"$work/out" ||
  { tail -20 "$work/err" >&2; echo "the IDE did not finish the script" >&2; exit 1; }
status=0
index=0
for what in "first open" "reload while shown" "reload behind a tab, then shown"; do
  index=$((index + 1))
  read -r block cpu < <(awk -v n="$index" '/^longest-gui-block-ms/ {b=$2} /^gui-cpu-ms/ {if (++i == n) print b, $2}' "$work/out")
  printf '%s of a 3.9 M-character line: longest GUI block %s ms (budget 200), GUI CPU %s ms\n' "$what" "$block" "$cpu"
  ((block <= 200)) || status=1
done
exit $status
