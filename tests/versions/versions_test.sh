#!/usr/bin/env bash
# The installed tree against every PostgreSQL major version from 13 to 18, one throwaway
# server at a time (scripts/pg_versions.sh; 15 is Debian's server, the others pinned
# builds). On each, in the database with the statistics views installed (from PREFIX's
# own dbgauge_views.sql, which picks its sources when it runs) and in the one with nothing
# installed, read by the monitoring role that is only in pg_monitor:
#   - `dbgauge check` exits 0 and names where the views come from;
#   - `dbgauge browse --json` lists the V$SYSSTAT statistics the version has: all 57 from
#     14 on; on 13 neither the session figures (pg_stat_database's session columns) nor
#     the WAL ones (pg_stat_wal), which 13 does not keep;
#   - `dbgauge watch` of every listed statistic (--pick-file, --format jsonl) exits 0 and
#     no sample of any fails;
#   - under a pgbench load, the rate of "user commits" follows the server's own counter
#     (xact_commit of pg_stat_database, read as the admin with psql) within 15 %.
# The comparison is over the monitor's own window: the load (pgbench -c 2 -T 2) starts
# once the watch's first cycle, the base of the rate, is written, and must end at least a
# second (for its sessions' counts to reach the counter) before the watch's last sample;
# the counter is read just before the load and after the watch. The rates times the time
# between their samples sum to the counter's change between the watch's first and last
# samples, so neither the watch's start nor pgbench's connecting enters the comparison,
# and only the monitor's and psql's own few statements outside the window differ.
# Each version's time is printed. No password appears in anything captured.
#   versions_test.sh PREFIX [MAJOR...]      (default: every major of pg_versions.sh list)
# DBGAUGE_VERSIONS_SECONDS sets the watch's duration (default 7, at least 5), and the load
# runs 2 seconds of it.
set -euo pipefail
usage="usage: versions_test.sh PREFIX [MAJOR...]"
[ $# -ge 1 ] || { echo "$usage" >&2; exit 2; }
prefix=$(cd "$1" && pwd)
shift
top=$(cd "$(dirname "$0")/../.." && pwd)
scripts=$top/scripts
dbgauge=$prefix/bin/dbgauge
views_sql=$prefix/share/dbgauge/sql/dbgauge_views.sql
[ -x "$dbgauge" ] || { echo "FAIL: no $dbgauge (install a build: cmake --install build --prefix PREFIX)" >&2; exit 1; }
[ -f "$views_sql" ] || { echo "FAIL: no $views_sql in the installed tree" >&2; exit 1; }
# Debian's client programs (15) work against every server from 13 to 18; the other
# versions' builds have none.
for tool in psql pgbench python3; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (scripts/setup.sh)" >&2; exit 1; }
done
seconds=${DBGAUGE_VERSIONS_SECONDS:-7}
case $seconds in
  ''|*[!0-9]*) echo "$usage; DBGAUGE_VERSIONS_SECONDS must be a whole number" >&2; exit 2 ;;
esac
[ "$seconds" -ge 5 ] || { echo "DBGAUGE_VERSIONS_SECONDS must be at least 5" >&2; exit 2; }
load_seconds=2
known=$("$scripts/pg_versions.sh" list)
if [ $# -gt 0 ]; then majors=("$@"); else read -r -a majors <<<"$known"; fi
for major in "${majors[@]}"; do
  case " $known " in
    *" $major "*) ;;
    *) echo "$usage; no server build for major version '$major' (known: $known)" >&2; exit 2 ;;
  esac
done

# Nothing of the caller's environment chooses a server, a password or an interval: the
# PG* variables, DBGAUGE_PASSWORD, DBGAUGE_SERVER, DBGAUGE_SAMPLING_RATE, the server
# scripts' DBGAUGE_PG_SERVER_BIN and DBGAUGE_VIEWS_SQL (set here per call). The cache of
# server builds stays.
while IFS= read -r name; do unset "$name"; done < <(env | sed -n 's/^\(PG[A-Z_]*\|DBGAUGE_[A-Z_]*\)=.*/\1/p' | grep -v '^DBGAUGE_POSTGRES_CACHE$')
export PGCONNECT_TIMEOUT=10

work=$(mktemp -d "${TMPDIR:-/tmp}/dbgauge-versions.XXXXXX")
# $work/server holds server.env (the passwords); everything captured goes to $work/out.
server=$work/server
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  if [ -f "$server/server.env" ]; then "$scripts/pg_stop.sh" "$server" >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

failed=0
failed_here=0
fail() { echo "FAIL: $*" >&2; failed=1; failed_here=1; }
# show [FILE]: a captured output, indented, at most 30 lines.
show() { sed -n '1,30s/^/    /p' "$@" >&2; }

# The statistics of V$SYSSTAT; 13 has none of the session and WAL figures.
all_statistics='logons cumulative|logons current|user commits|user rollbacks|session logical reads|physical reads|buffer cache hits|table scan rows gotten|rows fetched|rows inserted|rows updated|rows deleted|temp files created|temp space written (bytes)|enqueue deadlocks|recovery conflicts|checksum failures|physical read total time (ms)|physical write total time (ms)|session connect time (ms)|session active time (ms)|session idle in transaction time (ms)|sessions abandoned|sessions fatal|sessions killed|redo entries|redo size|redo full page images|redo buffer allocation retries|redo writes|redo synch writes|redo write time (ms)|redo synch time (ms)|DBWR checkpoints|checkpoints requested|checkpoint write time (ms)|checkpoint sync time (ms)|DBWR checkpoint buffers written|buffers written by background writer|background writer stops (maxwritten)|buffers written by backends|backend fsyncs|buffers allocated|physical writes|locks held|locks waiting|sessions active|sessions idle in transaction|table scans|index scans|dead rows|vacuums|analyzes|database size (bytes)|archived WAL files|failed WAL archivals|prepared transactions'
not_on_13='logons cumulative|session connect time (ms)|session active time (ms)|session idle in transaction time (ms)|sessions abandoned|sessions fatal|sessions killed|redo entries|redo size|redo full page images|redo buffer allocation retries|redo writes|redo synch writes|redo write time (ms)|redo synch time (ms)'

# As the server's admin, in database $1 (the password in psql's environment only).
admin_psql() {
  local db=$1; shift
  PGPASSWORD=$DBGAUGE_PG_ADMIN_PASSWORD psql -X -At -q -v ON_ERROR_STOP=1 -h "$DBGAUGE_PG_HOST" \
    -p "$DBGAUGE_PG_PORT" -U "$DBGAUGE_PG_ADMIN_USER" -d "$db" "$@"
}
admin_pgbench() {
  PGPASSWORD=$DBGAUGE_PG_ADMIN_PASSWORD pgbench -h "$DBGAUGE_PG_HOST" -p "$DBGAUGE_PG_PORT" \
    -U "$DBGAUGE_PG_ADMIN_USER" "$@"
}
xact_commit() {
  admin_psql "$1" -c "SELECT xact_commit FROM pg_stat_database WHERE datname = current_database()"
}

# check_browse MAJOR DIR WORD: DIR/browse.json against the statistics MAJOR has and the
# views' mode WORD; writes DIR/picks (every V$SYSSTAT record's pick). Prints a line per
# problem.
check_browse() {
  python3 - "$@" "$all_statistics" "$not_on_13" <<'PY'
import json, sys
major, directory, word, every, missing_on_13 = sys.argv[1:6]
every = every.split("|")
expected = [s for s in every if not (major == "13" and s in missing_on_13.split("|"))]
try:
    browse = json.load(open(directory + "/browse.json"))
except ValueError as error:
    print(f"browse --json is not JSON: {error}")
    sys.exit(0)
if browse.get("statistics_views") != word:
    print(f"browse --json says the statistics views are {browse.get('statistics_views')!r}, not {word!r}")
records = [r for r in browse.get("records", []) if r.get("object") == "V$SYSSTAT"]
listed = []
for r in records:
    if r["counter"] not in listed:
        listed.append(r["counter"])
unexpected = [s for s in listed if s not in expected]
absent = [s for s in expected if s not in listed]
if unexpected:
    print(f"browse lists {len(listed)} V$SYSSTAT statistics, among them {len(unexpected)} that PostgreSQL {major} does not keep: " + ", ".join(unexpected))
if absent:
    print(f"browse lists {len(listed)} V$SYSSTAT statistics and not these {len(absent)} of PostgreSQL {major}: " + ", ".join(absent))
unpickable = [r["counter"] for r in records if not r.get("pick")]
if unpickable:
    print("V$SYSSTAT records without a pick: " + ", ".join(unpickable))
with open(directory + "/picks", "w") as picks:
    for r in records:
        if r.get("pick"):
            picks.write(r["pick"] + "\n")
PY
}

# check_watch DIR BEFORE AFTER LOAD_END: DIR/watch.jsonl (every pick of DIR/picks) and
# the commits the server counted between BEFORE and AFTER, of a load that ended at
# LOAD_END (seconds since the epoch). Prints a line per problem, and one line
# "commits: ..." with the figures.
check_watch() {
  python3 - "$@" <<'PY'
import json, sys
from datetime import datetime
directory, before, after, load_end = sys.argv[1:5]
def seconds(text):
    return datetime.fromisoformat(text).timestamp()
picked = [line.split("/")[1] for line in open(directory + "/picks").read().splitlines() if line]
samples, cycles, summary = {}, {}, None
for number, line in enumerate(open(directory + "/watch.jsonl"), 1):
    try:
        record = json.loads(line)
    except ValueError:
        print(f"watch.jsonl line {number} is not JSON: {line[:200]!r}")
        continue
    if record.get("type") == "sample":
        samples.setdefault(record.get("counter"), []).append(record)
    elif record.get("type") == "cycle":
        cycles[record["number"]] = seconds(record["start"])
    elif record.get("type") == "summary":
        summary = record
if summary is None:
    print("watch wrote no summary line")
# Every picked statistic: good samples, none failed; the failures grouped by their text.
failures = {}
for counter in picked:
    mine = samples.get(counter, [])
    bad = [s for s in mine if s.get("error") is not None]
    if bad:
        failures.setdefault(bad[0]["error"], []).append(f"{counter} ({len(bad)} of {len(mine)})")
    elif not mine:
        failures.setdefault("no sample at all", []).append(counter)
for text, counters in failures.items():
    print(f"{len(counters)} statistics had failed samples: {text}\n      " + ", ".join(counters))
if summary is not None:
    shown = {m.get("counter"): m for m in summary.get("measurements", [])}
    for counter in picked:
        m = shown.get(counter)
        if m is None:
            print(f"the summary has no measurement of {counter}")
        elif m["failed"] or not m["samples"]:
            if not any(counter in c for cs in failures.values() for c in cs):
                print(f"the summary counts {m['samples']} good and {m['failed']} failed samples of {counter}")
# "user commits": its rates times the time since the sample before (the first rate's
# base is the sample of the cycle before) sum to the counter's change over the window.
commits = [s for s in samples.get("user commits", []) if s.get("error") is None]
if "user commits" not in picked:
    print("user commits is not among the picks")
elif len(commits) < 2:
    print(f"only {len(commits)} good samples of user commits: nothing to compare")
else:
    total, previous = 0.0, None
    for s in commits:
        now = seconds(s["time"])
        if s.get("rate"):
            base = previous if previous is not None else cycles.get(s["cycle"] - 1)
            if base is None:
                print(f"no base time for the user commits sample of cycle {s['cycle']}")
                base = now
            total += s["value"] * (now - base)
        previous = now
    if not commits[0].get("rate"):
        total = commits[-1]["value"] - commits[0]["value"]
    counted = int(after) - int(before)
    margin = seconds(commits[-1]["time"]) - float(load_end)
    print(f"commits: monitor {total:.0f}, server {counted} ({before} to {after}); "
          f"the load ended {margin:.1f} s before the last sample")
    if counted < 100:
        print(f"the load committed only {counted} transactions: too few to compare")
    elif abs(total - counted) > 0.15 * counted:
        print(f"user commits: the monitor's rates add up to {total:.0f} commits, the server counted {counted}: more than 15 % apart")
    # A session's counts reach the server's counter when it ends, the collector of 13 and
    # 14 takes a moment more: a last sample within a second of the load's end may miss some.
    if margin < 1.0:
        print(f"the watch's last sample of user commits came {margin:.1f} s after the load ended, "
              "less than the second its counts take to reach the server's counter: the window "
              "did not cover the load (raise DBGAUGE_VERSIONS_SECONDS)")
PY
}

# run_database MAJOR KIND DB EXPECTED_VIEWS_TEXT WORD
run_database() {
  local major=$1 kind=$2 db=$3 views_text=$4 word=$5
  local dir=$work/out/$major/$kind
  local where="PostgreSQL $major, database $db ($kind)"
  local logon=(--server "$DBGAUGE_PG_HOST:$DBGAUGE_PG_PORT/$db" -U "$DBGAUGE_PG_MONITOR_USER" -w)
  local status line
  mkdir -p "$dir"

  status=0
  PGPASSWORD=$DBGAUGE_PG_MONITOR_PASSWORD "$dbgauge" check "${logon[@]}" >"$dir/check.out" 2>&1 || status=$?
  [ "$status" -eq 0 ] || { fail "$where: check exited with status $status:"; show "$dir/check.out"; }
  grep -qxF "Statistics views:  $views_text" "$dir/check.out" ||
    { fail "$where: check does not say \"Statistics views:  $views_text\":"; show "$dir/check.out"; }

  status=0
  PGPASSWORD=$DBGAUGE_PG_MONITOR_PASSWORD "$dbgauge" browse "${logon[@]}" --json \
    >"$dir/browse.json" 2>"$dir/browse.err" || status=$?
  [ "$status" -eq 0 ] || { fail "$where: browse --json exited with status $status:"; show "$dir/browse.err"; }
  while IFS= read -r line; do fail "$where: $line"; done < <(check_browse "$major" "$dir" "$word")
  if [ ! -s "$dir/picks" ]; then
    fail "$where: browse listed no V\$SYSSTAT statistic to watch"
    return
  fi

  # The load's tables, in the database watched ("user commits" counts per database).
  admin_pgbench -i -q -s 1 "$db" >"$dir/pgbench-init.out" 2>&1 ||
    { fail "$where: pgbench -i failed:"; show "$dir/pgbench-init.out"; return; }

  PGPASSWORD=$DBGAUGE_PG_MONITOR_PASSWORD "$dbgauge" watch "${logon[@]}" --pick-file "$dir/picks" \
    --interval 1 --duration "$seconds" --format jsonl >"$dir/watch.jsonl" 2>"$dir/watch.err" &
  local watch_pid=$!
  pids+=("$watch_pid")
  # The first cycle is written: the rate's base is read; the load starts after it.
  local cycle=''
  for _ in $(seq 600); do
    grep -q '"type":"cycle"' "$dir/watch.jsonl" && { cycle=1; break; }
    kill -0 "$watch_pid" 2>/dev/null || break
    sleep 0.1
  done
  local before='' after='' load_end=0
  if [ -n "$cycle" ]; then
    before=$(xact_commit "$db") || fail "$where: cannot read xact_commit before the load"
    # The password reaches pgbench through timeout's environment, never an argument.
    PGPASSWORD=$DBGAUGE_PG_ADMIN_PASSWORD timeout $((load_seconds + 60)) pgbench \
      -h "$DBGAUGE_PG_HOST" -p "$DBGAUGE_PG_PORT" -U "$DBGAUGE_PG_ADMIN_USER" \
      -n -c 2 -j 2 -T "$load_seconds" "$db" >"$dir/pgbench.out" 2>&1 ||
      { fail "$where: the pgbench load failed:"; show "$dir/pgbench.out"; }
    load_end=$(date +%s.%N)
  else
    fail "$where: watch wrote no cycle"
  fi
  status=0
  wait "$watch_pid" || status=$?
  # Its summary without the rows of the statistics (the failures are listed below).
  [ "$status" -eq 0 ] ||
    { fail "$where: watch exited with status $status:"; grep -vF ' (V$SYSSTAT ' "$dir/watch.err" | show; }
  if [ -n "$before" ]; then
    after=$(xact_commit "$db") || fail "$where: cannot read xact_commit after the watch"
  fi
  if [ -n "$before" ] && [ -n "$after" ]; then
    while IFS= read -r line; do
      case $line in
        "commits: "*) echo "  $where: $line" ;;
        *) fail "$where: $line" ;;
      esac
    done < <(check_watch "$dir" "$before" "$after" "$load_end")
  fi
}

# run_major MAJOR: a server of that version, both databases, the server stopped.
run_major() {
  local major=$1 started=$SECONDS bin version
  local out=$work/out/$major
  mkdir -p "$out"
  failed_here=0
  if ! bin=$("$scripts/pg_versions.sh" "$major" 2>"$out/pg_versions.err"); then
    fail "PostgreSQL $major: no server build:"; show "$out/pg_versions.err"
  elif ! DBGAUGE_PG_SERVER_BIN=$bin DBGAUGE_VIEWS_SQL=$views_sql "$scripts/pg_start.sh" "$server" \
         >"$out/pg_start.out" 2>&1; then
    fail "PostgreSQL $major: the server did not start with the installed views:"; show "$out/pg_start.out"
  else
    # shellcheck disable=SC1091
    . "$server/server.env"
    version=$(admin_psql "$DBGAUGE_PG_DATABASE" -c "SHOW server_version") || version=unknown
    [ "${version%%.*}" = "$major" ] || fail "PostgreSQL $major: the server started is version $version"
    run_database "$major" installed "$DBGAUGE_PG_DATABASE" "installed in schema dbgauge" installed
    run_database "$major" no-install "$DBGAUGE_PG_BARE_DATABASE" \
      "not installed; read from the server's statistics by the client" client
    for password in "$DBGAUGE_PG_MONITOR_PASSWORD" "$DBGAUGE_PG_ADMIN_PASSWORD"; do
      if grep -rqF -- "$password" "$work/out"; then fail "PostgreSQL $major: a password is in $(grep -rlF -- "$password" "$work/out")"; fi
    done
    "$scripts/pg_stop.sh" "$server" >"$out/pg_stop.out" 2>&1 || fail "PostgreSQL $major: pg_stop.sh failed"
  fi
  local verdict=passed
  [ "$failed_here" -eq 0 ] || verdict=FAILED
  results+=("$(printf 'PostgreSQL %-3s %-7s %4d s  %s' "$major" "$verdict" $((SECONDS - started)) "${version:-}")")
  echo "versions: PostgreSQL $major ${version:+($version) }$verdict in $((SECONDS - started)) s"
}

results=()
for major in "${majors[@]}"; do
  run_major "$major"
done
echo "versions: summary"
printf '  %s\n' "${results[@]}"
exit "$failed"
