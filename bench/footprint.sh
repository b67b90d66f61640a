#!/usr/bin/env bash
# Runs bench_footprint on a throwaway server of its own (no other sessions) and stops it:
#   bench/footprint.sh BUILD_DIR [CYCLES [RUNS]]
# Prints what one logon and one sampling cycle add to the monitored database's counters
# (docs/performance.md).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: footprint.sh BUILD_DIR [CYCLES [RUNS]]}" && pwd)
shift
bench=$build/stage/bin/bench_footprint
[ -x "$bench" ] || { echo "footprint: $bench not built" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/dbgauge-footprint.XXXXXX")
cleanup() {
  [ -f "$work/pg/server.env" ] && "$top/scripts/pg_stop.sh" "$work/pg" >/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
"$top/scripts/pg_start.sh" "$work/pg" >/dev/null
DBGAUGE_TEST_PG=$work/pg/server.env "$bench" "$@"
