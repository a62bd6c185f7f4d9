#!/usr/bin/env bash
# Starts the real IDE offscreen on projects and settings files that are odd, hostile or broken: FIFOs
# under the names the IDE reads, a project file nested 200,000 levels deep, values of the wrong type, a
# truncated settings file and a line of a million characters. The IDE must open its window, say what it
# could not read, and leave every file on disk byte for byte as it was (a settings file it cannot read is
# kept as AppSettings.json.bak).
#   ide_odd_files.sh IDE_BINARY
source "$(dirname "$0")/ide_script_common.sh"
settings="$XDG_DATA_HOME/Tolvarine IDE"
mkdir -p "$settings"

# Runs the IDE on a project with the given driver script; fails when it does not finish in time.
run_ide() {
  printf '%b' "$2" > "$work/script"
  drive_ide "$1" "${3:-60}"
}
same() {
  cmp -s "$1" "$2" || { echo "changed on disk: $1" >&2; exit 1; }
}

# FIFOs named Main.code and Tolvarine.project: nothing waits for a writer, and they stay FIFOs.
fifo=$work/Fifo.tolvarine
mkdir -p "$fifo"
mkfifo "$fifo/Main.code" "$fifo/Tolvarine.project"
run_ide "$fifo" 'wait-window\nwait-console [ERROR] Could not read project file Tolvarine.project: It is not a regular file.\nquit\n'
[ -p "$fifo/Main.code" ] && [ -p "$fifo/Tolvarine.project" ] || { echo "a FIFO was replaced" >&2; exit 1; }

# A project file 200,000 levels deep under a key the IDE does not know: refused, kept as it is.
deep=$work/Deep.tolvarine
mkdir -p "$deep"
printf 'Print 1\n' > "$deep/Main.code"
{ printf '{"future": '; head -c 200000 /dev/zero | tr '\0' '['; head -c 200000 /dev/zero | tr '\0' ']'; printf '}\n'; } \
  > "$deep/Tolvarine.project"
cp "$deep/Tolvarine.project" "$work/deep.copy"
run_ide "$deep" 'wait-window\nwait-console The project file is nested too deeply.\nquit\n'
same "$deep/Tolvarine.project" "$work/deep.copy"

# Values of the wrong type: one warning each, and the file keeps them.
typed=$work/Typed.tolvarine
mkdir -p "$typed"
printf 'Print 1\n' > "$typed/Main.code"
printf '{"settings": {"smtpPort": "2525", "apiKey": 12345}, "tolvarine": {"projectId": 42}}\n' > "$typed/Tolvarine.project"
run_ide "$typed" 'wait-window\nwait-console [WARN] The value of "settings.smtpPort"\nwait-console [WARN] The value of "settings.apiKey"\nwait-console [WARN] The value of "tolvarine.projectId"\nquit\n'
for kept in '"smtpPort": "2525"' '"apiKey": 12345' '"projectId": 42'; do
  grep -qF "$kept" "$typed/Tolvarine.project" || { echo "lost: $kept" >&2; cat "$typed/Tolvarine.project" >&2; exit 1; }
done

# A truncated settings file: named before anything is written, and kept whole as the .bak copy.
printf '{"apiKey": "enc:v1:abc", "smtpHost": "mail.exam' > "$settings/AppSettings.json"
cp "$settings/AppSettings.json" "$work/settings.copy"
run_ide "$typed" 'wait-window\nwait-console [ERROR] Could not read settings file\nquit\n'
same "$settings/AppSettings.json.bak" "$work/settings.copy"
rm -f "$settings/AppSettings.json" "$settings/AppSettings.json.bak"

# One line of a million characters opens, and the file stays as it was.
long=$work/Long.tolvarine
mkdir -p "$long"
{ printf 'Var a = "'; head -c 1000000 /dev/zero | tr '\0' 'x'; printf '"\n'; } > "$long/Main.code"
cp "$long/Main.code" "$work/long.copy"
run_ide "$long" 'wait-window\nwait-idle\nquit\n' 30
same "$long/Main.code" "$work/long.copy"

# Typed at the end of that line (the caret gone to the text's end, Backspace back onto the line) and saved:
# the file is the line whole with the letter after it.
run_ide "$long" "wait-window\nwait-idle\ncursor-end\ntype q\npress Backspace\npress Backspace\ntype z\\\\n\nkey Ctrl+S\nwait-file $long/Main.code \"z\nquit\n" 60
{ printf 'Var a = "'; head -c 1000000 /dev/zero | tr '\0' 'x'; printf '"z\n'; } > "$work/long.typed"
same "$long/Main.code" "$work/long.typed"

# Find lands near the end of that line, pieces past its start: the caret is on the line, and what is typed
# over the found text is saved in its place.
run_ide "$long" "wait-window\nwait-idle\nkey Ctrl+F\nfind x\"z\npress Return\nexpect-caret-line Var a = \"\npress Escape\ntype x\"y\nkey Ctrl+S\nwait-file $long/Main.code \"y\nquit\n" 60
{ printf 'Var a = "'; head -c 1000000 /dev/zero | tr '\0' 'x'; printf '"y\n'; } > "$work/long.found"
same "$long/Main.code" "$work/long.found"
