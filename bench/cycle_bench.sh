#!/usr/bin/env bash
# Runs bench_cycle against a throwaway server and the postgres exporter scraping the same
# server, then prints every benchmark per cycle and the ratios (docs/performance.md):
#   bench/cycle_bench.sh BUILD_DIR [benchmark options...]
# Installs the exporter (Debian package prometheus-postgres-exporter) when it is missing.
# The benchmarks run 3 times each in random order (options given here come after these and
# override them), so that the two sides of a ratio meet the same load; the server takes
# the 500 idle sessions of the session-scale benchmark.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: cycle_bench.sh BUILD_DIR [benchmark options...]}" && pwd)
shift
bench=$build/stage/bin/bench_cycle
[ -x "$bench" ] || { echo "cycle_bench: $bench not built" >&2; exit 1; }

exporter=/usr/bin/prometheus-postgres-exporter
if [ ! -x "$exporter" ]; then
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    prometheus-postgres-exporter >/dev/null
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/dbgauge-bench.XXXXXX")
exporter_pids=()
cleanup() {
  for pid in "${exporter_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  [ -f "$work/pg/server.env" ] && "$top/scripts/pg_stop.sh" "$work/pg" >/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

DBGAUGE_PG_MAX_CONNECTIONS=600 "$top/scripts/pg_start.sh" "$work/pg"
. "$work/pg/server.env"

# The same 57 statistics as the monitor's V$SYSSTAT measurements, read in one query.
cat > "$work/queries.yaml" <<'YAML'
dbgauge_sysstat:
  query: "SELECT statistic_no::text AS statistic, value FROM dbgauge.\"v$sysstat\""
  metrics:
    - statistic:
        usage: "LABEL"
        description: "Statistic number"
    - value:
        usage: "GAUGE"
        description: "Statistic value"
YAML

free_port() {
  local candidate
  for attempt in $(seq 1 20); do
    candidate=$(( 20000 + (RANDOM * 32768 + RANDOM) % 30000 ))
    if ! (exec 3<>/dev/tcp/127.0.0.1/$candidate) 2>/dev/null; then echo "$candidate"; return; fi
  done
  echo "cycle_bench: no free port" >&2
  return 1
}

# Starts an exporter on a free loopback port: start_exporter NAME [options...]; sets
# started_port and started_pid. NAME is its application_name on the server.
start_exporter() {
  local name=$1
  shift
  started_port=$(free_port)
  DATA_SOURCE_NAME="host=127.0.0.1 port=$DBGAUGE_PG_PORT dbname=$DBGAUGE_PG_DATABASE \
user=$DBGAUGE_PG_MONITOR_USER password=$DBGAUGE_PG_MONITOR_PASSWORD sslmode=disable \
application_name=$name" \
    "$exporter" --web.listen-address="127.0.0.1:$started_port" \
      --extend.query-path="$work/queries.yaml" --log.level=error "$@" >>"$work/exporter.log" 2>&1 &
  started_pid=$!
  exporter_pids+=("$started_pid")
  for attempt in $(seq 1 100); do
    (exec 3<>/dev/tcp/127.0.0.1/$started_port) 2>/dev/null && return
    sleep 0.1
  done
  echo "cycle_bench: the exporter did not start" >&2
  cat "$work/exporter.log" >&2
  return 1
}

# The one-query scrape: nothing but the queries file.
start_exporter bench_exporter --disable-default-metrics --disable-settings-metrics \
  --no-collector.database --no-collector.bgwriter
export DBGAUGE_BENCH_EXPORTER=127.0.0.1:$started_port DBGAUGE_BENCH_EXPORTER_PID=$started_pid
# The exporter as packaged, with its default metrics, plus the queries file.
start_exporter bench_exporter_default
export DBGAUGE_BENCH_EXPORTER_DEFAULT=127.0.0.1:$started_port
export DBGAUGE_BENCH_EXPORTER_DEFAULT_PID=$started_pid

DBGAUGE_TEST_PG=$work/pg/server.env \
  "$bench" --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true \
    --benchmark_out="$work/results.json" --benchmark_out_format=json "$@"
python3 "$top/bench/cycle_ratios.py" "$work/results.json"
