#!/usr/bin/env bash
# The test driver's own help: a script of the one line "help" lists every area's verbs with what they
# take, each verb once (a second row of one name would never run), and the script goes on after it.
#   ide_driver_help.sh IDE_BINARY
source "$(dirname "$0")/ide_script_common.sh"
mkdir -p "$work/Help.tolvarine"
printf 'help\nwait-window\nquit\n' > "$work/script"
drive_ide "$work/Help.tolvarine" >"$work/out"
for line in 'Windows, packages and the script (no main window needed):' 'The main window:' 'Editor and console:' \
  'Designer and inspector:' 'Mail:' 'TARGET, for real input:' '  help (prints this list of verbs to the standard output)' \
  '  type TEXT (\n is Return)' '  mouse-drag DX DY TARGET (pressed at TARGET, moved by DX, DY points, released)' \
  '  inspector-set FIELD=TEXT (an inspector field by object name, committed)' '  mail-open (a click on the open row'"'"'s "Open")' \
  '  package-status TEXT (a package'"'"'s runtime window, in its own process, shows it)'; do
  grep -qxF -- "$line" "$work/out" || { cat "$work/out" >&2; echo "the help lacks: $line" >&2; exit 1; }
done
twice=$(sed -n '/^TARGET/q;s/^  \([^ ]*\).*/\1/p' "$work/out" | sort | uniq -d)
[ -z "$twice" ] || { echo "verbs listed twice: $twice" >&2; exit 1; }
grep -q '^> wait-window$' "$work/log" || { echo "the script did not go on after help" >&2; exit 1; }
