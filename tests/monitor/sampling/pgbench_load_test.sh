#!/usr/bin/env bash
# Under a real pgbench load, the "user commits" rates that dbgauge watch reports agree with
# the server's own count of commits: at the monitor's configured pace (also with pgbench's
# transactions per second) and at --interval 1 and 5, the mean rate is within 10% of the
# change of pg_stat_database's xact_commit over the run divided by its seconds, and no
# single rate is more than 3 times off the mean.
#   pgbench_load_test.sh STAGED_DBGAUGE      (DBGAUGE_TEST_PG names the server's env file)
set -euo pipefail
dbgauge=${1:?usage: pgbench_load_test.sh PATH/bin/dbgauge}
. "${DBGAUGE_TEST_PG:?DBGAUGE_TEST_PG is not set}"
command -v pgbench >/dev/null || { echo "pgbench is not installed" >&2; exit 1; }

load=
work=$(mktemp -d "${TMPDIR:-/tmp}/dbgauge-load.XXXXXX")
trap 'if [ -n "$load" ]; then kill "$load" 2>/dev/null || true; fi; rm -rf "$work"' EXIT
# A private copy of the installation that samples every second by itself.
prefix=$work/prefix
cp -a "$(dirname "$dbgauge")/.." "$prefix"
printf '[V$ Monitor]\nSamplingRate=1\n' > "$prefix/dat/monitors/dbgauge.cfg"

export PGPASSWORD=$DBGAUGE_PG_ADMIN_PASSWORD
admin=(-h "$DBGAUGE_PG_HOST" -p "$DBGAUGE_PG_PORT" -U "$DBGAUGE_PG_ADMIN_USER")
sql() { psql -X -At "${admin[@]}" -d "$DBGAUGE_PG_DATABASE" -c "$1"; }
commits=$(sql "SELECT statistic_no FROM dbgauge.\"v\$statname\" WHERE name = 'user commits'")
pgbench "${admin[@]}" -i -q "$DBGAUGE_PG_DATABASE" >"$work/init.log" 2>&1

# The server's commits and the time, as "COUNT SECONDS".
committed() {
  sql "SELECT xact_commit, extract(epoch FROM clock_timestamp()) FROM pg_stat_database
       WHERE datname = current_database()" | tr '|' ' '
}

failed=0
# run NAME DURATION MIN_RATES [watch options...]: one watch run under a steady load.
run() {
  local name=$1 duration=$2 least=$3; shift 3
  local csv=$work/$name.csv log=$work/$name.log
  pgbench "${admin[@]}" -T $((duration + 6)) -c 4 -j 2 -n "$DBGAUGE_PG_DATABASE" \
    >"$work/$name.pgbench" 2>&1 &
  load=$!
  sleep 2
  local before after
  before=$(committed)
  DBGAUGE_PASSWORD=$DBGAUGE_PG_MONITOR_PASSWORD "$prefix/bin/dbgauge" watch --plain \
    --server "$DBGAUGE_PG_CONNECT" --user "$DBGAUGE_PG_MONITOR_USER" \
    --measure "commits=2SELECT VALUE FROM V\$SYSSTAT WHERE STATISTIC# = $commits" \
    --duration "$duration" --csv "$csv" "$@" >"$log" 2>&1 || { cat "$log"; failed=1; }
  after=$(committed)
  wait "$load"; load=
  local server count mean low high
  server=$(awk -v b="$before" -v a="$after" 'BEGIN { split(b, x, " "); split(a, y, " ");
    printf "%.3f", (y[1] - x[1]) / (y[2] - x[2]) }')
  read -r count mean low high < <(awk -F, 'NR > 1 && $3 == "rate" && $5 == "" {
      n++; sum += $4; if (n == 1 || $4 < lo) lo = $4; if (n == 1 || $4 > hi) hi = $4 }
    END { printf "%d %.3f %.3f %.3f\n", n, n ? sum / n : 0, lo, hi }' "$csv")
  local tps
  tps=$(awk '/^tps = / { print $3; exit }' "$work/$name.pgbench")
  echo "$name: server $server commits/s (pgbench tps $tps); dbgauge $count rates," \
       "mean $mean, min $low, max $high"
  if [ "$count" -lt "$least" ]; then
    echo "$name: fewer than $least rates"; cat "$log"; failed=1; return
  fi
  awk -v a="$mean" -v b="$server" 'BEGIN { d = (a - b) / b; if (d < 0) d = -d; exit !(d <= 0.10) }' ||
    { echo "$name: the mean rate differs from the server's by more than 10%"; failed=1; }
  awk -v m="$mean" -v lo="$low" -v hi="$high" 'BEGIN { exit !(hi <= 3 * m && lo >= m / 3) }' ||
    { echo "$name: a rate is more than 3 times off the mean"; failed=1; }
  if [ "$name" = configured ]; then
    awk -v a="$mean" -v b="$tps" 'BEGIN { d = (a - b) / b; if (d < 0) d = -d; exit !(d <= 0.10) }' ||
      { echo "$name: the mean rate differs from pgbench's by more than 10%"; failed=1; }
  fi
}

run configured 18 10
run interval-1 18 10 --interval 1
run interval-5 30 4 --interval 5
exit "$failed"
