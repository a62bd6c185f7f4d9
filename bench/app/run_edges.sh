#!/usr/bin/env bash
# A run's two edges in the real program (offscreen; QT_QPA_PLATFORM=xcb under xvfb-run for a real window
# system): the longest the GUI thread was held (the test driver's figures)
#  1. from Run through the end of a program whose Main.code is 25 MB (and 50 and 100 MB): the file is read
#     (on a thread of its own) and handed to the run;
#  2. from Run through the end of a program that ends holding 400,000 objects in an array (and 400,000
#     dictionaries): its variables are kept for the overview.
# The budget of each: 200 ms on a quiet machine. Run of a Main.code before the source was read off the
# window's thread -> after (load 17-30): 25 MB 163-246 -> 3-6 ms, 50 MB 176-284 -> 3-17 ms, 100 MB 362 ->
# 14-27 ms.
#   bench/app/run_edges.sh [BUILD_DIR]     (IDE=PATH: another build of the program, e.g. an older one)
set -euo pipefail
source "$(dirname "$0")/common.sh"

# big_main MEGABYTES: a project whose Main.code is that large, almost all of it comments.
big_main() {
  local folder=$work/Big$1.tolvarine
  mkdir -p "$folder"
  python3 - "$folder/Main.code" "$1" <<'EOF'
import sys
line = "// " + "a comment that makes the file long " * 2 + "\n"
with open(sys.argv[1], "w") as f:
    f.write('Print "first"\n')
    f.write(line * (int(sys.argv[2]) * 1024 * 1024 // len(line)))
    f.write('Print "last"\n')
EOF
  echo "$folder"
}

# objects KIND: a project that ends holding 400,000 objects (or dictionaries) in an array.
objects() {
  local folder=$work/$1.tolvarine
  mkdir -p "$folder"
  if [[ $1 == Objects ]]; then
    printf 'Class Point\n  Var X As Integer = 0\n  Var Y As Integer = 0\nEnd Class\nVar all As Array = []\nFor i = 1 To 400000\n  Var p As Object = New Point()\n  p.X = i\n  all.Append(p)\nNext\nPrint all.Count\n' >"$folder/Main.code"
  else
    printf 'Var all As Array = []\nFor i = 1 To 400000\n  all.Append({"x": i, "y": 0})\nNext\nPrint all.Count\n' >"$folder/Main.code"
  fi
  echo "$folder"
}

longest_block() { # PROJECT: the longest GUI block from Run to the run's end and a moment after it
  # A document of 100 MB takes the editor a while to make on a loaded machine.
  longest_gui_block "$1" wait-window 'wait-idle 300' reset-figures 'click run' 'wait-console --- Program finished' \
    wait-idle 'pause 300' figures quit
}

worst=0
report() { # TEXT MS
  printf '%s: longest GUI block %s ms (budget 200)\n' "$1" "$2"
  if [[ -z $2 || $2 -gt $worst ]]; then worst=${2:-999999}; fi
}
report "Run of a 25 MB Main.code" "$(longest_block "$(big_main 25)")"
report "Run of a 50 MB Main.code" "$(longest_block "$(big_main 50)")"
report "Run of a 100 MB Main.code" "$(longest_block "$(big_main 100)")"
report "a run ending with 400,000 objects" "$(longest_block "$(objects Objects)")"
report "a run ending with 400,000 dictionaries" "$(longest_block "$(objects Dictionaries)")"
[[ $worst -le 200 ]]
