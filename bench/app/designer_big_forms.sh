#!/usr/bin/env bash
# The form designer's writes on big programs, in the real IDE (offscreen): the longest the GUI thread is
# held (budget 2 s each, "about linear") by
#  1. a drag of a control below a 1.5 MB comment line, with "\n" and with "\r\n" line ends;
#  2. a control added from the palette to a window of 20,000 controls.
#   bench/app/designer_big_forms.sh [BUILD_DIR]
set -euo pipefail
build=$(realpath "${1:-build}")
ide=$build/bin/tolvarine-ide
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME=$work/home XDG_DATA_HOME=$work/home/data XDG_CONFIG_HOME=$work/home/config TOLVARINE_INSTANCE=
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
mkdir -p "$HOME"

# run NAME SCRIPT: prints the longest GUI block of the run in ms.
run() {
  printf '%b' "$2" >"$work/$1"
  TOLVARINE_TEST_SCRIPT=$work/$1 timeout 600 "$ide" "$work/$1.tolvarine" 2>"$work/$1.err" >"$work/$1.out" ||
    { cat "$work/$1.err" >&2; echo "the run of $1 failed" >&2; exit 1; }
  awk '/^longest-gui-block-ms/ {print $2}' "$work/$1.out"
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
  block=$(run "drag$ends" "wait-window\nform-mode\nreset-figures\nmouse-drag 40 60 canvas:button1\nwait-file $work/drag$ends.tolvarine/Main.code win.AddButton(\"button1\", 80, 100)\nfigures\nquit\n")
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
block=$(run palette "wait-window\nform-mode\nreset-figures\nclick-named paletteRowLabel\nwait-file $work/palette.tolvarine/Main.code win.AddLabel(\"label1\"\nfigures\nquit\n")
printf 'a label from the palette into 20,000 controls: longest GUI block %s ms (budget 2000)\n' "$block"
((block <= 2000)) || status=1
exit $status
