#!/usr/bin/env bash
# Configures and builds one build tree: scripts/build.sh DIR [cmake options...]
# Builds every target, or only those DBGAUGE_BUILD_TARGETS names (separated by spaces),
# with as many jobs as there are processors (DBGAUGE_JOBS overrides). Compiles
# through ccache when it is installed: paths are hashed relative to the source tree, so
# another clone on the same machine (CI's) reuses what was compiled here.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=$1; shift
launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR=$top CCACHE_NOHASHDIR=1
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$top" -B "$dir" -G Ninja "${launcher[@]}" "$@" >/dev/null
targets=()
for target in ${DBGAUGE_BUILD_TARGETS:-}; do targets+=(--target "$target"); done
cmake --build "$dir" -j "${DBGAUGE_JOBS:-$(nproc)}" "${targets[@]}"
