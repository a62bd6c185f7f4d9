#!/usr/bin/env bash
# The debugger with big values, in the real program (offscreen; QT_QPA_PLATFORM=xcb under xvfb-run for a
# real window system): the longest the GUI thread was held (the test driver's figures)
#  1. from Debug through the pause at Stop of a program holding an array of 1,000,000 texts and a
#     dictionary of 1,000,000 small arrays, and four Step Overs after it;
#  2. from Debug through the pause at the bottom of a recursion 19,991 calls deep.
# The budget of each: 200 ms on a quiet machine.
#   bench/app/debugger_big_values.sh [BUILD_DIR]
set -euo pipefail
source "$(dirname "$0")/common.sh"
mkdir -p "$work/Big.tolvarine" "$work/Deep.tolvarine"
cat >"$work/Big.tolvarine/Main.code" <<'EOF'
Var words As Array = Array()
Var table As Dictionary = {}
For i = 0 To 999999
  words.Append("w" + i)
  table["k" + i] = [i, "v" + i]
Next
Stop
Var a As Integer = 1
Var b As Integer = 2
Var c As Integer = 3
Var d As Integer = 4
Print words.Count + table.Count
EOF
cat >"$work/Deep.tolvarine/Main.code" <<'EOF'
Function Down(n)
  Var a As Integer = n
  Var c As String = "level " + n
  Var d As Array = [n]
  If n = 0 Then
    Stop
    Return 0
  End If
  Var below As Integer = Down(n - 1)
  Return below + 1
End Function
Print Down(19990)
EOF

# Debug pauses at the first line; the figures count from Continue there.
big=$(longest_gui_block "$work/Big.tolvarine" wait-window 'panel debugger' 'click debug' 'wait-paused 1' reset-figures \
    continue 'wait-paused 7' \
    step 'wait-paused 8' step 'wait-paused 9' step 'wait-paused 10' step 'wait-paused 11' figures 'click stop' \
    wait-idle quit)
deep=$(longest_gui_block "$work/Deep.tolvarine" wait-window 'panel debugger' 'debugger-tab 2' 'click debug' 'wait-paused 1' \
    reset-figures continue 'wait-paused 6' figures 'click stop' wait-idle quit)
printf 'a million entries, pause and four steps: longest GUI block %s ms (budget 200)\n' "$big"
printf 'a recursion 19,991 calls deep, its pause: longest GUI block %s ms (budget 200)\n' "$deep"
awk -v a="$big" -v b="$deep" 'BEGIN { exit !(a != "" && b != "" && a <= 200 && b <= 200) }'
