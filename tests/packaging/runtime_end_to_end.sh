#!/usr/bin/env bash
# The real program opens a package: `tolvarine-ide App.tApp` on the offscreen platform runs it in the
# runtime window, which keeps the program's output with the finished line until it is closed (a key),
# and then quits with status 0, leaving no "TApp-" folder behind. Ctrl+, opens the settings there, as
# the texts of programs that need an account say. The package is the one made apart from
# our code, under a test passphrase that the user's settings hold; without that setting it does not open,
# and the window stays with the error instead of quitting.
#   runtime_end_to_end.sh IDE_BINARY FIXTURE
set -euo pipefail
ide=$1
fixture=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/data/Tolvarine IDE" "$work/tmp"
cp "$fixture" "$work/Interop.tApp"
cat >"$work/script" <<SCRIPT
package-status Program finished
package-console Hello from a package made elsewhere
package-console café / 42
package-console --- Program finished
package-press Ctrl+,
wait-top-level tolvarine::SettingsWindow
close-window Settings
package-press Ctrl+W
SCRIPT
run() {
  HOME=$work/home XDG_DATA_HOME=$work/data XDG_CONFIG_HOME=$work/home/config TMPDIR=$work/tmp \
    TOLVARINE_INSTANCE= QT_QPA_PLATFORM=offscreen timeout "$1" "$ide" "$work/Interop.tApp" >"$work/log" 2>&1
}

printf '{"packagePassphrase": "Interop-Test-Passphrase!"}\n' > "$work/data/Tolvarine IDE/AppSettings.json"
status=0
TOLVARINE_TEST_SCRIPT=$work/script run 60 || status=$?
if [ "$status" != 0 ]; then cat "$work/log"; echo "the package's run did not end the program normally (status $status)"; exit 1; fi
if ! grep -q '^> package-press Ctrl+W' "$work/log"; then cat "$work/log"; echo "the window did not stay with the output"; exit 1; fi
if ls "$work/tmp" | grep -q '^TApp-'; then echo "a TApp- folder was left behind"; exit 1; fi

rm "$work/data/Tolvarine IDE/AppSettings.json"
status=0
run 4 || status=$?
if [ "$status" != 124 ]; then echo "under another passphrase the window should stay open (status $status)"; exit 1; fi
if ls "$work/tmp" | grep -q '^TApp-'; then echo "a TApp- folder was left behind"; exit 1; fi
echo ok
