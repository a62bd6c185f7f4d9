#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test. Exits non-zero when any test fails.
#   TOLVARINE_JOBS      parallel jobs (default: all cores)
#   TOLVARINE_SANITIZE_TESTS  1 (default) also builds with the address and undefined-behaviour
#                       sanitizers and runs every test again; 0 skips that
#   TOLVARINE_FUZZ_SECONDS  seconds each fuzzer runs (default 30; 0 skips the fuzzers)
#   TOLVARINE_ODR_CHECK 1 (default) reads the IDE and the test host as whole programs to refuse two
#                       different definitions of one name; 0 skips that
# Every tree is built with warnings as errors (TOLVARINE_WERROR) and links with lld; every tree but the
# check's own (built only without the sanitizer tree) carries line tables only; the sanitizer, thread and
# fuzzing trees build just what their tests run; every tree but the plain one compiles sixteen files at a
# time (unity builds, CMakeLists.txt). The plain and sanitizer trees' tests run beside the next builds.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/setup.sh

source scripts/environment.sh
jobs=$tolvarine_jobs
export QT_QPA_PLATFORM=offscreen

sanitize=$([ "${TOLVARINE_SANITIZE_TESTS:-1}" != 0 ] && echo ON || echo OFF)

# Tests wait on timers, local servers and windows for about a quarter of their time. Where a tree's build
# follows, a tree's tests run beside it, their output kept until the build is done: the build's compiles
# take the cores the waiting tests leave.
background_pid=""
background_log=""
run_beside() { # LOG COMMAND...: runs COMMAND in the background, its output into LOG
  background_log=$1
  shift
  "$@" >"$background_log" 2>&1 &
  background_pid=$!
}
finish_beside() { # shows the background tests' output; fails as they failed
  [ -n "$background_pid" ] || return 0
  local status=0
  wait "$background_pid" || status=$?
  background_pid=""
  cat "$background_log"
  return "$status"
}
# A build that stops the script still shows what the tests beside it found.
trap 'finish_beside || true' EXIT

configure_plain_tree
cmake --build build -j "$jobs"
plain_tests=(ctest --test-dir build -j "$jobs" --output-on-failure --timeout 600)
if [ "$sanitize" = ON ]; then
  run_beside build/tests-beside.log "${plain_tests[@]}"
else
  "${plain_tests[@]}"
fi

# One definition per name: GCC reads the IDE and the test host each as one whole program, compares every
# class, struct, enum and inline function across all their translation units and stops on two that
# differ (TOLVARINE_ODR_CHECK in CMakeLists.txt). It reads the code the sanitizer tree's objects carry
# for it; without that tree, a tree of its own builds only those two programs.
odr_check=$([ "${TOLVARINE_ODR_CHECK:-1}" != 0 ] && echo ON || echo OFF)
if [ "$odr_check" = ON ] && [ "$sanitize" = OFF ]; then
  cmake -S . -B build-odr -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVARINE_TESTS=ON \
    -DTOLVARINE_ODR_CHECK=ON -DTOLVARINE_WERROR=ON >/dev/null
  cmake --build build-odr -j "$jobs" --target odr_check
fi

fuzz_seconds=${TOLVARINE_FUZZ_SECONDS:-30}
fuzz=$([ "$fuzz_seconds" != 0 ] && command -v clang++ >/dev/null && [ -d fuzz ] && echo ON || echo OFF)

if [ "$sanitize" = ON ]; then
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVARINE_TESTS=ON \
    -DTOLVARINE_SANITIZE=ON -DTOLVARINE_ODR_CHECK=$odr_check -DTOLVARINE_WERROR=ON >/dev/null
  cmake --build build-asan -j "$jobs"
  if [ "$odr_check" = ON ]; then
    cmake --build build-asan -j "$jobs" --target odr_check
  fi
  finish_beside
  # Reference cycles between objects are never collected (the language counts references), so a
  # program that builds one would be reported as a leak: leak detection stays off here. They run
  # beside the thread and fuzzing trees' builds.
  run_beside build-asan/tests-beside.log env ASAN_OPTIONS=detect_leaks=0 \
    UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    ctest --test-dir build-asan -j "$jobs" --output-on-failure --timeout 600
  # The threads of form windows meet in the event hub and the timers, and a debugged program's run
  # thread meets the main thread in the debug engine: their own tests, under ThreadSanitizer (only
  # those targets are built).
  cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVARINE_TESTS=ON \
    -DTOLVARINE_TSAN=ON -DTOLVARINE_WERROR=ON >/dev/null
  cmake --build build-tsan -j "$jobs" --target form_thread_tests debugger_tests
fi

if [ "$fuzz" = ON ]; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTOLVARINE_TESTS=OFF -DTOLVARINE_FUZZ=ON -DTOLVARINE_FUZZ_SECONDS="$fuzz_seconds" -DTOLVARINE_WERROR=ON >/dev/null
  cmake --build build-fuzz -j "$jobs" --target fuzzers
fi

# The thread tests and the fuzzers run alone: the ones race threads, the others run for a time.
finish_beside
if [ "$sanitize" = ON ]; then
  TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan \
    -R '^(FormThreads|DebugEngineTest|VariableInspectorTest)' --output-on-failure
fi
if [ "$fuzz" = ON ]; then
  ctest --test-dir build-fuzz -j "$jobs" -L fuzz --output-on-failure
fi
