#!/usr/bin/env bash
# The headless host's modules from the plugin: a program that uses none of them loads no Qt library and
# runs without the plugin; the first call of one loads it (and Qt), keeps what the program put in a module's
# name; OpenCV waits for the first picture filter; a missing plugin is a clear run-time error.
#   lazy_modules.sh HOST
set -euo pipefail
host=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

printf 'Print Math.Abs(-1)\nPrint JSON.Stringify(Array(1, 2))\n' >"$work/plain.code"
printf 'Chart = 5\nVar p As Object = Graphics.CreatePicture(2, 3)\nPrint Chart\nPrint p.Height\nPrint TypeOf(Markdown.ToHTML)\n' >"$work/plugin.code"

# No Qt library is loaded for a program without plugin modules; the plugin itself need not be there.
loaded=$(LD_DEBUG=files "$host" "$work/plain.code" 2>&1 >/dev/null | grep -c 'file=libQt6' || true)
[ "$loaded" = 0 ] || fail "a plain program loaded $loaded Qt libraries"
out=$(TOLVARINE_MODULE_PLUGIN=/nonexistent/tolvarine-modules.so "$host" "$work/plain.code")
[ "$out" = $'1\n[1,2]' ] || [ "$out" = $'1\n[1, 2]' ] || fail "plain program without the plugin printed: $out"

# The first plugin call loads Qt and the module; the name the program reassigned keeps its value.
loaded=$(LD_DEBUG=files "$host" "$work/plugin.code" 2>&1 >/dev/null | grep -c 'file=libQt6Gui' || true)
[ "$loaded" -ge 1 ] || fail "a program using Graphics did not load Qt Gui"
out=$("$host" "$work/plugin.code")
[ "$out" = $'5\n3\nFunction' ] || fail "plugin program printed: $out"

# The libraries beside the plugin load on their first call too: OpenCV with the first picture filter.
printf 'Var p As Object = Graphics.CreatePicture(4, 4)\nPrint p.ApplyFilter("blur", 2)\n' >"$work/filter.code"
loaded=$(LD_DEBUG=files "$host" "$work/plugin.code" 2>&1 >/dev/null | grep -c 'file=libopencv' || true)
[ "$loaded" = 0 ] || fail "a program without filters loaded OpenCV"
loaded=$(LD_DEBUG=files "$host" "$work/filter.code" 2>&1 >/dev/null | grep -c 'file=libopencv_imgproc' || true)
[ "$loaded" -ge 1 ] || fail "a picture filter did not load OpenCV"
[ "$("$host" "$work/filter.code")" = True ] || fail "the picture filter failed"

# A missing plugin: the call fails with the file and the reason, the host exits 1.
status=0
out=$(TOLVARINE_MODULE_PLUGIN=/nonexistent/tolvarine-modules.so "$host" "$work/plugin.code") || status=$?
[ "$status" = 1 ] || fail "missing plugin: exit status $status"
grep -q "Cannot load the module plugin '/nonexistent/tolvarine-modules.so'" <<<"$out" || fail "missing plugin: $out"
echo "plugin modules load on first use"
