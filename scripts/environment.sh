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
# On a miss the cache compiles once and learns the headers from the compiler's own list of them (the
# build asks for one anyway) instead of running the preprocessor first: about 5 % of a cold build.
[ -n "${CCACHE_NODEPEND:-}" ] || export CCACHE_DEPEND=${CCACHE_DEPEND:-true}
# That mode hashes every definition of the compile line, and Qt Test defines its test's source folder
# (QT_TESTCASE_SOURCEDIR, absolute, so another in every clone). Only QFINDTESTDATA reads it, which no
# test uses: it stays out of the hash, or a clone in another folder would miss every Qt test's compile.
# So does the map that writes __FILE__ from the checkout's root (CMakeLists.txt): it names the checkout,
# and what it changes is the same in every clone.
export CCACHE_IGNOREOPTIONS=${CCACHE_IGNOREOPTIONS:-"-DQT_TESTCASE_SOURCEDIR=* -fmacro-prefix-map=*"}

tolvarine_jobs=${TOLVARINE_JOBS:-$(nproc)}

# The tree both commands build: the IDE, the test host, every test and the benchmarks (built, not run: a
# benchmark that no longer compiles fails the build, as a test would), warnings as errors.
configure_plain_tree() {
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOLVARINE_TESTS=ON -DTOLVARINE_BENCH=ON \
    -DTOLVARINE_WERROR=ON >/dev/null
}
