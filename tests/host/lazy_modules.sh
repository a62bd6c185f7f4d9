#!/usr/bin/env bash
# The headless host's modules from the plugin: a program that uses none of them loads no Qt library and
# runs without the plugin; the first call of one loads it (and Qt), keeps what the program put in a module's
# name; OpenCV waits for the first picture filter; OpenSSL and SQLite wait for their first call too; a
# missing plugin is a clear run-time error.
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

# OpenSSL and SQLite are loaded by the first call that needs them, not at start: a hash maps libcrypto
# (libssl waits for a TLS connection), a database maps SQLite.
loads() { LD_DEBUG=files "$host" "$1" 2>&1 >/dev/null | grep -o "file=$2 .*generating link map" | wc -l || true; }
printf 'Print Crypto.SHA256("abc")\n' >"$work/hash.code"
printf 'Var db As Object = Database.InMemory()\nPrint db.Scalar("SELECT 40 + 2")\n' >"$work/database.code"
while read -r program library expected; do
  loaded=$(loads "$work/$program" "$library")
  [ "$loaded" = "$expected" ] || fail "$program loaded $library $loaded times, expected $expected"
done <<'TABLE'
plain.code libcrypto.so.3 0
plain.code libssl.so.3 0
plain.code libsqlite3.so.0 0
hash.code libcrypto.so.3 1
hash.code libssl.so.3 0
hash.code libsqlite3.so.0 0
database.code libsqlite3.so.0 1
database.code libcrypto.so.3 0
TABLE
ldd "$host" | grep -E 'lib(crypto|ssl|sqlite3)\.so' && fail "the host links OpenSSL or SQLite"
[ "$("$host" "$work/hash.code")" = ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad ] ||
  fail "the hash program printed: $("$host" "$work/hash.code")"
[ "$("$host" "$work/database.code")" = 42 ] || fail "the database program printed: $("$host" "$work/database.code")"

# ICU's internationalisation library (regular expressions, dates), pugixml, libxml2 and the compression libraries
# are inside the host, not loaded at start; the plugin's Qt loads ICU's shared one beside it, and both
# serve one run.
for library in libicui18n.so.72 libpugixml.so.1 libxml2.so.2 libz.so.1 liblzma.so.5 liblz4.so.1; do
  [ "$(loads "$work/plain.code" "$library")" = 0 ] || fail "a plain program loaded $library"
done
printf 'Print RegEx.IsMatch("abc123", "\\d+")\nPrint DateAndTime.Create(2024, 2, 29, 13, 5, 9).MonthName\n' >"$work/i18n.code"
printf 'Var p As Object = Graphics.CreatePicture(2, 3)\n' | cat - "$work/i18n.code" >"$work/i18n-plugin.code"
for program in i18n.code i18n-plugin.code; do
  out=$(TZ=Europe/Berlin "$host" "$work/$program")
  [ "$out" = $'True\nFebruary' ] || fail "$program printed: $out"
done

# A program file that cannot be read, a folder among them, is a file error and exit status 1.
for path in "$work/missing.code" "$work"; do
  status=0
  out=$("$host" "$path") || status=$?
  [ "$status" = 1 ] && grep -q "File Error: Cannot read file '$path'" <<<"$out" || fail "$path: status $status, $out"
done

# A missing plugin: the call fails with the file and the reason, the host exits 1.
status=0
out=$(TOLVARINE_MODULE_PLUGIN=/nonexistent/tolvarine-modules.so "$host" "$work/plugin.code") || status=$?
[ "$status" = 1 ] || fail "missing plugin: exit status $status"
grep -q "Cannot load the module plugin '/nonexistent/tolvarine-modules.so'" <<<"$out" || fail "missing plugin: $out"
echo "plugin modules load on first use"
