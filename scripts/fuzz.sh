#!/usr/bin/env bash
# Builds a fuzz target with clang's libFuzzer (AddressSanitizer and UndefinedBehaviorSanitizer,
# coverage in every component) and runs it for a given time:
#
#   scripts/fuzz.sh [SECONDS] [TARGET]      defaults: 60 seconds, target "xml"
#
# The saved corpus fuzz/corpus/TARGET seeds the run and is never written; new inputs go
# to build-fuzz/corpus/TARGET and crashing inputs to build-fuzz/crashes/. To keep a new
# input in the saved corpus (the test fuzz_TARGET_corpus replays it in every build),
# copy it there. The build directory is build-fuzz unless DBGAUGE_FUZZ_BUILD names
# another.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
target=${2:-xml}
dir=${DBGAUGE_FUZZ_BUILD:-$top/build-fuzz}

if ! command -v clang++ >/dev/null; then
  echo "fuzz: clang++ is needed for libFuzzer (Debian package clang)" >&2
  exit 1
fi
[ -d "$top/fuzz/corpus/$target" ] || { echo "fuzz: no corpus fuzz/corpus/$target" >&2; exit 1; }

CC=clang CXX=clang++ cmake -S "$top" -B "$dir" -G Ninja \
  -DDBGAUGE_SANITIZE=address,undefined -DDBGAUGE_BENCH=OFF \
  -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null
cmake --build "$dir" -j2 --target "fuzz_$target"

mkdir -p "$dir/corpus/$target" "$dir/crashes"
# The target finds the catalogue, configuration and client installation key beside its
# staged bin directory, and its client library (one that refuses every logon) through
# LD_LIBRARY_PATH.
LD_LIBRARY_PATH="$dir/fuzz/client" ASAN_OPTIONS=detect_leaks=1 \
  UBSAN_OPTIONS=print_stacktrace=1 \
  "$dir/stage/bin/fuzz_$target" -max_total_time="$seconds" -print_final_stats=1 \
  -artifact_prefix="$dir/crashes/" "$dir/corpus/$target" "$top/fuzz/corpus/$target"
