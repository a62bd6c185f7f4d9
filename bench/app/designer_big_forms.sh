#!/usr/bin/env bash
# The form designer's writes on big programs, in the real IDE (offscreen): the longest the GUI thread is
# held (budget 2 s each, "about linear") by
#  1. a drag of a control below a 1.5 MB comment line, with "\n" and with "\r\n" line ends;
#  2. a control added from the palette to a window of 20,000 controls;
# and in a program of 2,000 small windows, whose forms are read off the GUI thread, the longest hold and
# the GUI thread's own CPU time (figures only) of
#  3. four drags in the designer, each with the forms read back from the new text;
#  4. a line typed in the code editor, until the IDE is idle again;
#  5. the tab bar's Form menu built after that edit (as when it opens).
#   bench/app/designer_big_forms.sh [BUILD_DIR]
set -euo pipefail
source "$(dirname "$0")/common.sh"

# run NAME SCRIPT: prints each "figures" of the run as "BLOCK_MS CPU_MS" (the longest GUI block and the GUI
# thread's CPU time), and the Form menu's items where the script builds it.
run() {
  printf '%b' "$2" >"$work/$1"
  TOLVARINE_TEST_SCRIPT=$work/$1 timeout 600 "$ide" "$work/$1.tolvarine" 2>"$work/$1.err" >"$work/$1.out" ||
    { tail -5 "$work/$1.err" >&2; echo "the run of $1 failed" >&2; exit 1; }
  awk '/^longest-gui-block-ms/ {b=$2} /^gui-cpu-ms/ {print b, $2} /^form-menu-items/ {$1 = "items:"; print}' \
    "$work/$1.out"
}

status=0
for ends in lf crlf; do
  mkdir -p "$work/drag$ends.tolvarine"
  python3 - "$work/drag$ends.tolvarine/Main.code" "$ends" <<'PY'
import sys
end = "\r\n" if sys.argv[2] == "crlf" else "\n"
lines = ["// " + "x" * 1500000, 'Var win As Object = Form.Window("Shop", 400, 300)',
         'win.AddButton("button1", 40, 40)', "win.Show()", ""]
open(sys.argv[1], "w", newline="").write(end.join(lines))
PY
  block=$(run "drag$ends" "wait-window\nform-mode\nreset-figures\nmouse-drag 40 60 canvas:button1\nwait-file $work/drag$ends.tolvarine/Main.code win.AddButton(\"button1\", 80, 100)\nfigures\nquit\n" | cut -d' ' -f1)
  printf 'drag below a 1.5 MB line (%s): longest GUI block %s ms (budget 2000)\n' "$ends" "$block"
  ((block <= 2000)) || status=1
done

mkdir -p "$work/palette.tolvarine"
python3 - "$work/palette.tolvarine/Main.code" <<'PY'
import sys
lines = ['Var win As Object = Form.Window("Big", 4000, 3000)']
lines += ['win.AddButton("button%d", %d, %d)' % (i + 1, i % 3000, i // 3000 * 40) for i in range(20000)]
open(sys.argv[1], "w").write("\n".join(lines + ["win.Show()", ""]))
PY
block=$(run palette "wait-window\nform-mode\nreset-figures\nclick-named paletteRowLabel\nwait-file $work/palette.tolvarine/Main.code win.AddLabel(\"label1\"\nfigures\nquit\n" | cut -d' ' -f1)
printf 'a label from the palette into 20,000 controls: longest GUI block %s ms (budget 2000)\n' "$block"
((block <= 2000)) || status=1

for name in many-drag many-edit; do
  mkdir -p "$work/$name.tolvarine"
  python3 - "$work/$name.tolvarine/Main.code" <<'PY'
import sys
out = []
for w in range(2000):
    v = "w%d" % w
    out += ['Var %s As Object = Form.Window("Window %d", 300, 200)' % (v, w),
            '%s.AddLabel("title", 10, 10, {"Text": "Hello"})' % v,
            '%s.AddTextField("name", 10, 40, {"Placeholder": "Name"})' % v,
            '%s.AddButton("ok", 10, 80, {"Text": "OK", "OnClick": Ok_OnClick})' % v,
            '%s.GetControl("title").Text = "Window %d"' % (v, w),
            '%s.BackgroundColor = Color.FromHex("#EEEEEE")' % v, "%s.Show()" % v]
open(sys.argv[1], "w").write("\n".join(out + [""]))
PY
done

# Four drags, each written before the next.
drags="wait-window\nform-mode\nwait-cpu-idle\nreset-figures\n"
for i in 1 2 3 4; do
  drags+="mouse-drag 20 10 canvas:ok\nwait-file $work/many-drag.tolvarine/Main.code w0.AddButton(\"ok\", $((10 + 20 * i)), $((80 + 10 * i))\n"
done
figures=$(run many-drag "${drags}wait-cpu-idle\nfigures\nquit\n")
read -r block cpu <<<"$(sed -n 1p <<<"$figures")"
printf '2,000 windows, a drag in the designer: longest GUI block %s ms, GUI thread CPU %s ms a drag\n' "$block" \
  "$(awk -v c="$cpu" 'BEGIN {printf "%.1f", c / 4}')"

figures=$(run many-edit "wait-window\nwait-cpu-idle\nreset-figures\ntype // a note\\\\n\nwait-cpu-idle\nfigures\nreset-figures\nform-menu\nfigures\nquit\n")
read -r block cpu <<<"$(sed -n 1p <<<"$figures")"
printf '2,000 windows, a line typed in the editor: longest GUI block %s ms, GUI thread CPU %s ms\n' "$block" "$cpu"
read -r block cpu <<<"$(sed -n 3p <<<"$figures")"
printf 'the Form menu built after it: longest GUI block %s ms, GUI thread CPU %s ms (%s)\n' "$block" "$cpu" \
  "$(sed -n 2p <<<"$figures")"
exit $status
