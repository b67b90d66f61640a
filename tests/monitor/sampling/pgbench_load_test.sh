#!/usr/bin/env bash
# "user commits" as dbgauge watch reports it, against the server's own count of commits in
# a database of this test's own (the throwaway server runs no autovacuum):
#   idle      on a database nobody uses, every rate of user commits and user rollbacks is
#             0, from the first: the monitor's own transactions are not the user's;
#   counted   a pgbench run of exactly 300 transactions while watch runs: the commits the
#             monitor saw over its run are those 300 and the 4 pgbench commits of its own
#             before it starts (a run of 10 reads as 14 on an idle database), within 1 %;
#   loaded    under a steady pgbench load at the configured pace, at --interval 1 and 5:
#             each rate times the time between its cycle's samples adds up, over the run,
#             to the change of the counter the monitor read in those same cycles (within
#             1 %), so that the rates follow the server's counter over exactly the
#             monitor's windows whatever the load; no comparison with pgbench's own report.
#   pgbench_load_test.sh STAGED_DBGAUGE      (DBGAUGE_TEST_PG names the server's env file)
set -euo pipefail
dbgauge=${1:?usage: pgbench_load_test.sh PATH/bin/dbgauge}
. "${DBGAUGE_TEST_PG:?DBGAUGE_TEST_PG is not set}"
for tool in pgbench psql python3; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 1; }
done

load=
watcher=
work=$(mktemp -d "${TMPDIR:-/tmp}/dbgauge-load.XXXXXX")
cleanup() {
  for pid in $load $watcher; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
# A private copy of the installation that samples every second by itself.
prefix=$work/prefix
cp -a "$(dirname "$dbgauge")/.." "$prefix"
printf '[V$ Monitor]\nSamplingRate=1\n' > "$prefix/dat/monitors/dbgauge.cfg"

export PGPASSWORD=$DBGAUGE_PG_ADMIN_PASSWORD
admin=(-h "$DBGAUGE_PG_HOST" -p "$DBGAUGE_PG_PORT" -U "$DBGAUGE_PG_ADMIN_USER")
db=dbgauge_load
psql -X -q "${admin[@]}" -d postgres -c "DROP DATABASE IF EXISTS $db WITH (FORCE)" \
  -c "CREATE DATABASE $db" >/dev/null
pgbench "${admin[@]}" -i -q "$db" >"$work/init.log" 2>&1
version=$(psql -X -At "${admin[@]}" -d "$db" -c "SHOW server_version_num")

failed=0
fail() { echo "FAIL: $*"; failed=1; }

# watch_run NAME [watch options...]: dbgauge watch of user commits (the rate and the
# counter itself) and of the rate of user rollbacks into NAME.jsonl; the first rate comes
# with the second cycle.
watch_run() {
  local name=$1; shift
  DBGAUGE_PASSWORD=$DBGAUGE_PG_MONITOR_PASSWORD "$prefix/bin/dbgauge" watch --plain \
    --server "$DBGAUGE_PG_HOST:$DBGAUGE_PG_PORT/$db" --user "$DBGAUGE_PG_MONITOR_USER" \
    --measure "commits=2SELECT VALUE FROM V\$SYSSTAT WHERE STATISTIC# = 2" \
    --measure "rollbacks=2SELECT VALUE FROM V\$SYSSTAT WHERE STATISTIC# = 3" \
    --measure "commits counter=1SELECT VALUE FROM V\$SYSSTAT WHERE STATISTIC# = 2" \
    --format jsonl "$@" >"$work/$name.jsonl" 2>"$work/$name.log"
}

# Waits until watch NAME has written its first sample.
await_first_cycle() {
  for _ in $(seq 300); do
    grep -q '"type":"sample"' "$work/$1.jsonl" 2>/dev/null && return 0
    sleep 0.05
  done
  fail "$1: no sample after 15 s"
}

# check NAME MODE [EXPECTED]: reads NAME.jsonl and prints what it found; exits 1 when MODE's
# check fails.
check() {
  python3 - "$work/$1.jsonl" "$2" "${3:-0}" <<'PY'
import datetime, json, sys
path, mode, expected = sys.argv[1], sys.argv[2], int(sys.argv[3])
samples = [r for r in map(json.loads, open(path)) if r["type"] == "sample"]
def when(r): return datetime.datetime.fromisoformat(r["time"]).timestamp()
def series(pred): return [r for r in samples if pred(r)]
bad = [r for r in samples if r["error"] is not None]
if bad:
    print("failed samples:", bad[0]["error"]); sys.exit(1)
rates = series(lambda r: r["measurement"] == "commits")
rollbacks = series(lambda r: r["measurement"] == "rollbacks")
counter = series(lambda r: r["measurement"] == "commits counter")
times = {r["cycle"]: when(r) for r in counter}
values = {r["cycle"]: r["value"] for r in counter}
# Each rate covers the time from the cycle before its own to its own.
summed = sum(r["value"] * (times[r["cycle"]] - times[r["cycle"] - 1]) for r in rates)
first, last = min(values), max(values)
seen = values[last] - values[first]
print(f"{len(rates)} rates, commits seen {seen:.0f}, rates summed {summed:.1f}, "
      f"rates {[round(r['value'], 1) for r in rates]}")
ok = len(rates) >= 3 and abs(summed - seen) <= max(1.0, 0.01 * seen)
if mode == "idle":
    ok = ok and all(r["value"] == 0 for r in rates + rollbacks) and seen == 0
elif mode == "counted":
    ok = ok and abs(seen - expected) <= 0.01 * expected
sys.exit(0 if ok else 1)
PY
}

# report NAME MODE [EXPECTED]: the check of NAME's run, said either way.
report() {
  local name=$1; shift
  local found
  if found=$(check "$name" "$@"); then echo "$name: $found"
  else fail "$name: $found"; sed 's/^/  /' "$work/$name.log"; fi
}

if [ "$version" -ge 150000 ]; then
  watch_run idle --interval 1 --duration 5 || fail "idle: watch exited $?"
  report idle idle
else
  echo "idle: skipped: before 15 the server publishes a session's commits late"
fi

# pgbench commits 4 transactions of its own, then exactly 300; it ends well before watch's
# last cycle, and its counts reach the server as its sessions end.
watch_run counted --interval 1 --duration 12 &
watcher=$!
await_first_cycle counted
pgbench "${admin[@]}" -n -c 1 -t 300 -R 75 "$db" >"$work/counted.pgbench" 2>&1 ||
  fail "counted: pgbench failed: $(cat "$work/counted.pgbench")"
wait "$watcher" || fail "counted: watch exited $?"
watcher=
if [ "$version" -ge 150000 ]; then report counted counted 304
else report counted loaded; fi

# loaded NAME DURATION [watch options...]: watch under pgbench -c 4 for its whole run.
loaded() {
  local name=$1 duration=$2; shift 2
  pgbench "${admin[@]}" -n -T $((duration + 4)) -c 4 -j 2 "$db" >"$work/$name.pgbench" 2>&1 &
  load=$!
  watch_run "$name" --duration "$duration" "$@" || fail "$name: watch exited $?"
  wait "$load" || true
  load=
  report "$name" loaded
}
loaded configured 10
loaded interval-1 10 --interval 1
loaded interval-5 25 --interval 5
exit "$failed"
