# Sourced by build.sh and test.sh: the compiler cache and the plain tree's configuration, written once so
# that the README's two commands build `build/` alike and the second reuses every object of the first.
# Expects the working directory to be the checkout's root.

export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
# The plain, sanitizer, thread-sanitizer, link-time and fuzzing trees share the cache: room for all of them.
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-20G}
# Paths below the checkout count as relative, so a fresh clone in another folder reuses the cache.
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
# Debug information then names the clone it was first built in; nothing reads it but a debugger.
export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}

tolvarine_jobs=${TOLVARINE_JOBS:-$(nproc)}

# The tree both commands build: the IDE, the test host, every test and the benchmarks (built, not run: a
# benchmark that no longer compiles fails the build, as a test would), warnings as errors.
configure_plain_tree() {
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVARINE_TESTS=ON -DTOLVARINE_BENCH=ON \
    -DTOLVARINE_WERROR=ON >/dev/null
}
