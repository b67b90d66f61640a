#!/usr/bin/env bash
# dbgauge serve through the installed prefix against the throwaway server: its --listen
# mistakes and a port in use; a real scrape that promtool's linter accepts; a real
# Prometheus (on a free loopback port, scraping serve every second) whose query API
# follows the counter the server itself keeps (pg_stat_database's xact_commit for "user
# commits", which also counts serve's own transactions that user commits leave out) as it
# moves; the error path (a failing --measure: dbgauge_up 0 and no number);
# every V$SYSSTAT statistic by default; a scrape that answers while a statement hangs, and
# SIGTERM that ends serve then; watch --format openmetrics writing the same exposition.
# No password appears in anything captured.
#   serve_test.sh PREFIX SERVER_ENV
set -euo pipefail
prefix=$(cd "${1:?usage: serve_test.sh PREFIX SERVER_ENV}" && pwd)
server_env=${2:?usage: serve_test.sh PREFIX SERVER_ENV}
# shellcheck disable=SC1090
. "$server_env"
dbgauge=$prefix/bin/dbgauge
for tool in promtool prometheus curl python3; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is not installed (scripts/setup.sh)" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/dbgauge-serve.XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

while IFS= read -r name; do unset "$name"; done < <(env | sed -n 's/^\(PG[A-Z_]*\|DBGAUGE_[A-Z_]*\)=.*/\1/p' | grep -v '^DBGAUGE_PG_')
export PGPASSWORD=$DBGAUGE_PG_MONITOR_PASSWORD
db=$DBGAUGE_PG_DATABASE
logon=(--server "$DBGAUGE_PG_HOST:$DBGAUGE_PG_PORT/$db" -U "$DBGAUGE_PG_MONITOR_USER" -w)
commits_pick="V\$SYSSTAT/user commits/1/$db"

# The server's own figures, read as its administrator.
sql() {
  PGPASSWORD=$DBGAUGE_PG_ADMIN_PASSWORD "$DBGAUGE_PG_BIN/psql" -X -At -q -h "$DBGAUGE_PG_HOST" \
    -p "$DBGAUGE_PG_PORT" -U "$DBGAUGE_PG_ADMIN_USER" -d "$db" "$@"
}
xact_commit() { sql -c "SELECT xact_commit FROM pg_stat_database WHERE datname = current_database()"; }

# start_serve NAME ARGS...: serve on a free loopback port; sets serve_pid and serve_addr
# once serve has said where it serves.
start_serve() {
  local name=$1; shift
  "$dbgauge" serve "${logon[@]}" --listen 127.0.0.1:0 "$@" >"$work/$name.out" 2>"$work/$name.err" &
  serve_pid=$!
  pids+=("$serve_pid")
  serve_addr=
  for _ in $(seq 150); do
    serve_addr=$(sed -n 's|.* at http://\(.*\)/metrics .*|\1|p' "$work/$name.err")
    [ -n "$serve_addr" ] && return 0
    kill -0 "$serve_pid" 2>/dev/null || break
    sleep 0.2
  done
  fail "serve $name did not start:"; sed 's/^/  /' "$work/$name.err" >&2
  return 1
}

# stop_serve NAME: SIGTERM, after which serve ends by itself with status 0.
stop_serve() {
  kill -TERM "$serve_pid"
  for _ in $(seq 100); do
    kill -0 "$serve_pid" 2>/dev/null || break
    sleep 0.2
  done
  if kill -0 "$serve_pid" 2>/dev/null; then
    fail "serve $1 still runs 20 s after SIGTERM"
    kill -KILL "$serve_pid"
  fi
  local status=0
  wait "$serve_pid" || status=$?
  [ "$status" -eq 0 ] || fail "serve $1 ended with status $status after SIGTERM"
  grep -q "^serve: stopping" "$work/$1.err" || fail "serve $1 did not say it was stopping"
}

# scrape FILE [curl options]: one scrape of /metrics into FILE (the headers into FILE.head).
scrape() {
  local file=$1; shift
  curl -sS --max-time 5 -D "$file.head" "$@" -o "$file" "http://$serve_addr/metrics"
}

# wait_for FILE PATTERN: scrapes until a line matches PATTERN (30 s at most).
wait_for() {
  for _ in $(seq 60); do
    scrape "$1" && grep -q -- "$2" "$1" && return 0
    sleep 0.5
  done
  fail "no scrape had a line matching $2; the last one:"; sed 's/^/  /' "$1" >&2
  return 1
}

# --- --listen mistakes, found before anything logs on
for bad in 9187 127.0.0.1 127.0.0.1:http 127.0.0.1:65536 ::1:9187 ''; do
  status=0
  "$dbgauge" serve "${logon[@]}" --listen "$bad" >/dev/null 2>"$work/bad.err" || status=$?
  [ "$status" -eq 2 ] || fail "--listen '$bad': exit status $status, not 2"
  grep -q -- "--listen needs ADDRESS:PORT" "$work/bad.err" ||
    fail "--listen '$bad' is not explained: $(cat "$work/bad.err")"
done
status=0
"$dbgauge" serve "${logon[@]}" >/dev/null 2>"$work/nolisten.err" || status=$?
[ "$status" -eq 2 ] || fail "serve without --listen: exit status $status, not 2"
status=0
"$dbgauge" serve "${logon[@]}" --listen 127.0.0.1:0 --measure 'a=1SELECT 1' \
  --measure 'a=1SELECT 2' >/dev/null 2>"$work/twice.err" || status=$?
[ "$status" -eq 2 ] && grep -q -- "--measure a is given twice" "$work/twice.err" ||
  fail "a --measure name given twice: exit status $status, $(cat "$work/twice.err")"

# --- one serve: a counter, a gauge and a statement that fails in every cycle
start_serve main --interval 1 --pick "$commits_pick" --pick "V\$SYSSTAT/logons current/1/$db" \
  --measure 'broken=1SELECT 1/0'
main_addr=$serve_addr
main_pid=$serve_pid
wait_for "$work/first.om" '^dbgauge_user_commits_total{'

# A second serve on the same port is refused before it logs on.
status=0
"$dbgauge" serve "${logon[@]}" --listen "$main_addr" >/dev/null 2>"$work/inuse.err" || status=$?
[ "$status" -eq 1 ] || fail "a port in use: exit status $status, not 1"
grep -qF "serve: cannot listen on $main_addr: the port is in use by another program" \
  "$work/inuse.err" || fail "a port in use is not explained: $(cat "$work/inuse.err")"

scrape "$work/main.om"
grep -qi '^content-type: application/openmetrics-text; version=1.0.0; charset=utf-8' \
  "$work/main.om.head" || fail "the content type is not OpenMetrics: $(cat "$work/main.om.head")"
[ "$(tail -n 1 "$work/main.om")" = "# EOF" ] || fail "the exposition does not end with # EOF"
labels="server=\"$DBGAUGE_PG_HOST:$DBGAUGE_PG_PORT/$db\",database=\"$db\""
for line in '# TYPE dbgauge_user_commits counter' '# TYPE dbgauge_logons_current gauge' \
            "^dbgauge_user_commits_total{$labels,object=\"V\\\$SYSSTAT\",counter=\"user commits\",instance=\"1/$db\"} [0-9]" \
            "^dbgauge_logons_current{$labels,object=\"V\\\$SYSSTAT\",counter=\"logons current\",instance=\"1/$db\"} [0-9]" \
            "^dbgauge_up{$labels,object=\"\",counter=\"broken\",instance=\"\"} 0\$" \
            "^dbgauge_up{.*counter=\"user commits\".*} 1\$" \
            '^dbgauge_sample_errors_total{.*counter="broken".*} [1-9]'; do
  grep -q -- "$line" "$work/main.om" || fail "the scrape has no line matching $line"
done
# A failed sample is never a number.
if grep -q '^dbgauge_broken' "$work/main.om"; then fail "the failing measure has a number"; fi

# promtool lints the text format a client gets when it asks for text/plain.
scrape "$work/main.prom" -H 'Accept: text/plain'
grep -qi '^content-type: text/plain; version=0.0.4' "$work/main.prom.head" ||
  fail "Accept: text/plain got $(grep -i content-type "$work/main.prom.head")"
promtool check metrics <"$work/main.prom" >"$work/promtool.out" 2>&1 ||
  { fail "promtool check metrics:"; sed 's/^/  /' "$work/promtool.out" >&2; }

# --- a real Prometheus scraping serve every second
prom_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
cat >"$work/prometheus.yml" <<YAML
global:
  scrape_interval: 1s
  evaluation_interval: 1s
scrape_configs:
  - job_name: dbgauge
    honor_labels: true
    scrape_timeout: 1s
    static_configs:
      - targets: ['$main_addr']
YAML
prometheus --config.file="$work/prometheus.yml" --storage.tsdb.path="$work/tsdb" \
  --web.listen-address="127.0.0.1:$prom_port" --log.level=warn >"$work/prometheus.log" 2>&1 &
pids+=("$!")
prom=http://127.0.0.1:$prom_port
for _ in $(seq 60); do
  curl -sf "$prom/-/ready" >/dev/null 2>&1 && break
  sleep 0.5
done
# query PROMQL: the value of its first series ("" when it has none).
query() {
  curl -sS --max-time 5 --data-urlencode "query=$1" "$prom/api/v1/query" >"$work/query.json"
  python3 -c '
import json, sys
data = json.load(open(sys.argv[1]))
result = data["data"]["result"] if data.get("status") == "success" else []
print(result[0]["value"][1] if result else "")' "$work/query.json"
}
# wait_until PROMQL AT_LEAST: the query's value once it is at least AT_LEAST (30 s at most);
# fails otherwise.
wait_until() {
  local value
  for _ in $(seq 60); do
    value=$(query "$1")
    if [ -n "$value" ] && python3 -c 'import sys; sys.exit(float(sys.argv[1]) < float(sys.argv[2]))' "$value" "$2"; then
      echo "$value"; return 0
    fi
    sleep 0.5
  done
  echo "$1 did not reach $2 in Prometheus (last: '${value:-}'):" >&2
  sed 's/^/  /' "$work/prometheus.log" >&2
  return 1
}
at_most() { python3 -c 'import sys; sys.exit(float(sys.argv[1]) > float(sys.argv[2]))' "$1" "$2"; }

# User commits leave out serve's own transactions, so Prometheus's value stays at most the
# server's xact_commit, which counts them too; it follows the commits of other sessions.
commits='dbgauge_user_commits_total{counter="user commits"}'
if seen=$(wait_until "$commits" 1); then
  after=$(xact_commit)
  at_most "$seen" "$after" || fail "Prometheus has $seen user commits, the server $after"
  # The clock moves: 40 transactions of our own, then Prometheus catches up with them.
  for _ in $(seq 40); do echo "SELECT 1;"; done | sql >/dev/null
  moved=$(xact_commit)
  [ "$moved" -ge $((after + 40)) ] || fail "the server counted $moved commits after $after + 40"
  if caught=$(wait_until "$commits" "$(python3 -c 'import sys; print(float(sys.argv[1]) + 40)' "$seen")"); then
    at_most "$caught" "$(xact_commit)" || fail "Prometheus has $caught user commits, ahead of the server"
  else
    fail "Prometheus did not follow the server's commits"
  fi
else
  fail "Prometheus did not reach the server's commits"
fi
[ "$(query 'up{job="dbgauge"}')" = 1 ] || fail "Prometheus's target is not up"
# honor_labels keeps dbgauge's instance label instead of the target's address.
query "$commits" >/dev/null
instance=$(python3 -c '
import json, sys
r = json.load(open(sys.argv[1]))["data"]["result"]
print(r[0]["metric"].get("instance", "") if r else "")' "$work/query.json")
[ "$instance" = "1/$db" ] || fail "the instance label in Prometheus is '$instance', not 1/$db"
[ "$(query 'dbgauge_up{counter="broken"}')" = 0 ] || fail "Prometheus has no dbgauge_up 0 for the failing measure"
[ -z "$(query 'dbgauge_broken')" ] || fail "Prometheus holds a number for the failing measure"
errors=$(query 'dbgauge_sample_errors_total{counter="broken"}')
[ -n "$errors" ] && at_most 1 "$errors" || fail "Prometheus counts '$errors' failed samples of the failing measure"
stop_serve main

# --- by default, every statistic of V$SYSSTAT
"$dbgauge" browse "${logon[@]}" >"$work/browse.txt"
listed=$(awk '/^V\$SYSSTAT$/ { on = 1; next } /^[^ ]/ { on = 0 } on && /^  counters \(/ { gsub(/[^0-9]/, ""); print }' "$work/browse.txt")
start_serve every --interval 1
wait_for "$work/every.om" '^dbgauge_up{.*} 1$'
served=$(grep -c '^dbgauge_up{.*object="V\$SYSSTAT"' "$work/every.om" || true)
[ -n "$listed" ] && [ "$served" = "$listed" ] ||
  fail "serve with no pick serves $served statistics, browse lists ${listed:-none} of V\$SYSSTAT"
stop_serve every

# --- a scrape while a statement hangs answers at once; SIGTERM cancels the statement
start_serve hang --interval 1 --pick "$commits_pick" --measure 'slow=1SELECT pg_sleep(60)'
for _ in $(seq 60); do
  [ "$(sql -c "SELECT count(*) FROM pg_stat_activity WHERE state = 'active' AND query LIKE '%pg_sleep(60)%' AND pid <> pg_backend_pid()")" -ge 1 ] && break
  sleep 0.5
done
if scrape "$work/hang.om" --max-time 3; then
  [ "$(tail -n 1 "$work/hang.om")" = "# EOF" ] || fail "the scrape during the hang is not whole"
  grep -q '^dbgauge_up{.*counter="slow".*} 0$' "$work/hang.om" ||
    fail "the hanging measure is not dbgauge_up 0"
else
  fail "a scrape while a statement hangs did not answer in 3 s"
fi
stop_serve hang

# --- watch --format openmetrics: the same exposition, once, at the end of the run
status=0
"$dbgauge" watch "${logon[@]}" --interval 1 --duration 3 --pick "$commits_pick" \
  --format openmetrics >"$work/watch.om" 2>"$work/watch.err" || status=$?
[ "$status" -eq 0 ] || { fail "watch --format openmetrics: exit status $status"; sed 's/^/  /' "$work/watch.err" >&2; }
[ "$(grep -c '^# EOF$' "$work/watch.om")" = 1 ] && [ "$(tail -n 1 "$work/watch.om")" = "# EOF" ] ||
  fail "watch --format openmetrics does not write one exposition"
grep -q "^dbgauge_user_commits_total{$labels,object=\"V\\\$SYSSTAT\",counter=\"user commits\",instance=\"1/$db\"} [0-9]" \
  "$work/watch.om" || fail "watch --format openmetrics has no running total of user commits"
# The same headers as serve's for the same statistic and for dbgauge's own families.
headers() { grep -A2 -e "^# TYPE $2 " "$1" | grep '^# '; }
for family in dbgauge_user_commits dbgauge_up dbgauge_sample_errors; do
  [ -n "$(headers "$work/watch.om" "$family")" ] &&
    diff <(headers "$work/watch.om" "$family") <(headers "$work/main.om" "$family") >/dev/null ||
    fail "watch and serve write other headers for $family"
done
grep -q '^MEASUREMENT' "$work/watch.err" || fail "watch's summary is not on standard error"

# --- watch --format prometheus: the older text format, which promtool checks as a textfile
# collector reads it
status=0
"$dbgauge" watch "${logon[@]}" --interval 1 --duration 2 --pick "$commits_pick" \
  --format prometheus >"$work/watch.prom" 2>"$work/watch-prom.err" || status=$?
[ "$status" -eq 0 ] || { fail "watch --format prometheus: exit status $status"; sed 's/^/  /' "$work/watch-prom.err" >&2; }
grep -q '^# EOF' "$work/watch.prom" && fail "watch --format prometheus wrote OpenMetrics' # EOF"
grep -q "^# TYPE dbgauge_user_commits_total counter$" "$work/watch.prom" ||
  fail "watch --format prometheus does not type the running total of user commits as a counter"
promtool check metrics <"$work/watch.prom" >"$work/promtool-watch.out" 2>&1 ||
  { fail "promtool check metrics refused watch --format prometheus"; sed 's/^/  /' "$work/promtool-watch.out" >&2; }

# --- no password in anything captured
for password in "$DBGAUGE_PG_MONITOR_PASSWORD" "$DBGAUGE_PG_ADMIN_PASSWORD"; do
  if grep -rqF -- "$password" "$work"; then fail "a password is in $(grep -rlF -- "$password" "$work")"; fi
done
exit "$failed"
