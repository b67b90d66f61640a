#!/usr/bin/env bash
# Builds dbgauge and runs every test, in seven stages:
#   gcc        the plain build with gcc, every warning an error, the benchmarks built and
#              run once as a smoke test; every test
#   versions   that build, installed into build/versions-prefix, against PostgreSQL 13 to
#              18 one throwaway server at a time, in a database with the statistics views
#              and one with nothing installed (tests/versions/versions_test.sh; the servers
#              other than Debian's 15 are cached by scripts/pg_versions.sh)
#   demo       scripts/demo.sh for a few seconds on that build (DBGAUGE_DEMO_SECONDS, 5)
#   clang      the same build with clang 14 in build-clang, without the benchmarks (the
#              gcc stage builds and smoke-runs them); every test
#   asan       gcc with AddressSanitizer and UndefinedBehaviorSanitizer; every test but
#              the threaded ones
#   tsan       gcc with ThreadSanitizer; the threaded tests (label "threads")
#   windows    the Windows cross-build of both architectures into build-windows/out
#              (scripts/windows.sh, its client libraries cached in DBGAUGE_WINDOWS_CACHE)
#              and the Windows host under Wine against a throwaway server
#              (scripts/windows_test.sh); docs/windows.md
# Each stage prints its wall time; a failure names its stage. `scripts/test.sh --quick`
# runs the gcc stage alone, for the edit-build-test loop; CI runs all seven.
set -Eeuo pipefail
quick=false
case "${1:-}" in
  "") ;;
  --quick) quick=true ;;
  *) echo "usage: scripts/test.sh [--quick]" >&2; exit 2 ;;
esac
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

stage=setup
trap 'echo "test.sh: FAILED in stage \"$stage\" (\`$BASH_COMMAND\` exited with status $?)" >&2' ERR
scripts/setup.sh

jobs=$(nproc)
# Runs a build tree's tests. A test that skipped itself protects nothing: the skips are
# listed from the tests' own output, and under CI (CI set) they fail the stage.
run_ctest() {
  ctest --test-dir "$1" --output-on-failure -j "$jobs" "${@:2}"
  local skipped
  skipped=$(grep -h '^\(\[[0-9]*m\)\?\[  SKIPPED \] [A-Za-z]' "$1/Testing/Temporary/LastTest.log" |
            sed 's/^.*\[  SKIPPED \] /  /; s/ ([0-9]* ms)$//' | sort -u || true)
  [ -z "$skipped" ] && return 0
  echo "test.sh: tests skipped in $1:"
  echo "$skipped"
  if [ -n "${CI:-}" ]; then
    echo "test.sh: a skip under CI is a failure: give the tests what they need" >&2
    return 1
  fi
}
timings=()
started=$SECONDS
begin() {
  stage=$1
  stage_started=$SECONDS
  echo "== $stage: $2"
}
end() { timings+=("$(printf '%-8s %4d s' "$stage" $((SECONDS - stage_started)))"); }

# clang 14 by its versioned name when it is there.
clang_c=clang clang_cxx=clang++
if command -v clang++-14 >/dev/null; then clang_c=clang-14 clang_cxx=clang++-14; fi

begin gcc "plain build with gcc, warnings as errors, all tests"
scripts/build.sh build -DDBGAUGE_WERROR=ON
run_ctest build
end

if $quick; then
  echo "== gcc stage passed (--quick: the versions, demo, clang, asan, tsan and windows stages were left out)"
  printf '  %s\n' "${timings[@]}"
  exit 0
fi

begin versions "the gcc build against PostgreSQL $(scripts/pg_versions.sh list | sed 's/ /, /g')"
rm -rf build/versions-prefix
cmake --install build --prefix build/versions-prefix >/dev/null
tests/versions/versions_test.sh build/versions-prefix
end

begin demo "scripts/demo.sh --duration ${DBGAUGE_DEMO_SECONDS:-5} on the gcc build"
scripts/demo.sh --duration "${DBGAUGE_DEMO_SECONDS:-5}"
end

begin clang "build with $clang_cxx, warnings as errors, all tests"
scripts/build.sh build-clang -DCMAKE_C_COMPILER="$clang_c" -DCMAKE_CXX_COMPILER="$clang_cxx" \
  -DDBGAUGE_WERROR=ON -DDBGAUGE_BENCH=OFF
run_ctest build-clang
end

begin asan "AddressSanitizer + UndefinedBehaviorSanitizer (gcc)"
scripts/build.sh build-asan -DDBGAUGE_SANITIZE=address,undefined -DDBGAUGE_BENCH=OFF \
  -DDBGAUGE_WERROR=ON
# intercept_tls_get_addr=0: the leak check of a process that had loaded libdbgauge.so with
# dlopen crashed in the sanitizer's own thread (about two runs in five with the machine
# loaded: "Tracer caught signal 11", a dynamic TLS block at a bogus address); without the
# interception the dynamic TLS blocks are not scanned as roots. The library's
# thread-local variables hold no pointers, so no leak can hide there.
ASAN_OPTIONS=detect_leaks=1:intercept_tls_get_addr=0 UBSAN_OPTIONS=print_stacktrace=1 \
  run_ctest build-asan -LE threads
end

begin tsan "ThreadSanitizer (gcc), threaded tests"
scripts/build.sh build-tsan -DDBGAUGE_SANITIZE=thread -DDBGAUGE_BENCH=OFF -DDBGAUGE_WERROR=ON
TSAN_OPTIONS=halt_on_error=1 run_ctest build-tsan -L threads
end

begin windows "cross-build for Windows (x86_64, i686), the x86_64 host under Wine"
# windows.sh builds only what ships and the test host: no unit tests, benchmarks or tools.
scripts/windows.sh build-windows/out
scripts/windows_test.sh build-windows/out
end

stage=summary
echo "== all stages passed"
printf '  %s\n' "${timings[@]}"
echo "  total    $((SECONDS - started)) s"
echo "  left out: the i686 Windows programs at run time (built and checked statically only:"
echo "            this machine runs no 32-bit code; docs/windows.md)"
