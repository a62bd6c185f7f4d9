#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what the desktop needs: the program, the desktop
# entry naming the MIME types, the icon, the MIME types with their globs, the guides, and the headless
# host with its module plugin.
#   install_layout.sh BUILD_DIR
set -euo pipefail
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$1" --prefix "$prefix" >/dev/null
test -x "$prefix/bin/tolvarine-ide"
desktop=$prefix/share/applications/tolvarine-ide.desktop
grep -qx 'Exec=tolvarine-ide %F' "$desktop"
grep -qx 'MimeType=application/x-tolvarine-project;application/x-tolvarine-app;' "$desktop"
if command -v desktop-file-validate >/dev/null; then desktop-file-validate "$desktop"; fi
test -s "$prefix/share/icons/hicolor/scalable/apps/tolvarine-ide.svg"
mime=$prefix/share/mime/packages/tolvarine-ide.xml
grep -q 'pattern="\*.tolvarine"' "$mime"
grep -q 'pattern="\*.tApp"' "$mime"
if command -v xmllint >/dev/null; then xmllint --noout "$mime"; fi
ls "$prefix"/share/tolvarine-ide/docs/*.html >/dev/null
# The headless host finds its module plugin where the install put it.
if [ -x "$prefix/bin/tolvarine-host" ]; then
  printf 'Var p As Object = Graphics.CreatePicture(2, 3)\nPrint p.Height\n' >"$prefix/picture.code"
  [ "$(QT_QPA_PLATFORM=offscreen "$prefix/bin/tolvarine-host" "$prefix/picture.code")" = 3 ]
fi
echo "installed layout is complete"
