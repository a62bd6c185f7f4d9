#!/usr/bin/env bash
# A table runs as one runner process: a case that fails, or that ends the host's process, fails by name
# with what it printed and what was expected, and the table's later cases still run and pass.
#   case_failures.sh PROGRAM_TESTS
set -uo pipefail
out=$("$1" --table=runner/case_failures.table 2>&1)
status=$?
fail() { echo "FAIL: $*" >&2; echo "$out" >&2; exit 1; }
[ "$status" != 0 ] || fail "the runner passed a table with failing cases"
suite=runner_case_failures
for expected in "\[       OK \] $suite.passes_before" \
                "\[  FAILED  \] $suite.prints_other_than_expected" \
                'runner/case_failures.table:8 \(prints other than expected\)' \
                'Which is: "3\\n"' \
                "\[  FAILED  \] $suite.ends_the_host" \
                'Which is: 137' \
                "\[       OK \] $suite.passes_after" \
                '2 FAILED TESTS'; do
  grep -Eq "$expected" <<<"$out" || fail "no line matching: $expected"
done
echo "failing cases are named and the table runs on"
