#!/usr/bin/env bash
# scripts/odr_check.py on a program of two files, one of them in a thin archive as the build's libraries
# are: it passes while both files define `Shape` alike, and stops, naming the type, once they differ.
#   odr_check.sh COMPILER
set -euo pipefail
compiler=$1
here=$(cd "$(dirname "$0")" && pwd)
check=$here/../../scripts/odr_check.py
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

program() { # program HEIGHT_TYPE_OF_MAIN: builds ./shapes, its link writing down what it read
  rm -rf lib src shapes inputs && mkdir lib src
  "$compiler" -c -flto -ffat-lto-objects "$here/shape.cpp" -o src/shape.o
  "$compiler" -c -flto -ffat-lto-objects -DSHAPE_HEIGHT_TYPE="$1" "$here/main.cpp" -o src/main.o
  ar qcT lib/libshape.a src/shape.o
  python3 "$check" link inputs -- "$compiler" -fuse-ld=lld src/main.o lib/libshape.a -o shapes
}

program int
./shapes
python3 "$check" check "$compiler" inputs >log 2>&1 || { cat log; echo "FAIL: two alike definitions refused"; exit 1; }
grep -q "2 objects" log || { cat log; echo "FAIL: the archive's member was not read"; exit 1; }

program long
if python3 "$check" check "$compiler" inputs >log 2>&1; then
  cat log; echo "FAIL: two different definitions of Shape passed"; exit 1
fi
grep -q "Shape.* violates the C++ One Definition Rule" log || { cat log; echo "FAIL: not named"; exit 1; }
echo "PASS"
