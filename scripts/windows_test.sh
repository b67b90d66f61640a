#!/usr/bin/env bash
# Runs the Windows host of tests/windows under Wine against a throwaway PostgreSQL server:
# scripts/windows_test.sh OUT   (OUT as scripts/windows.sh made it; x86_64 only, since
# this kernel runs no 32-bit Windows programs)
# The host loads OUT/x86_64/bin/dbgauge.dll, activates one V$SYSSTAT measurement, waits for
# values and stops the monitor; then twice more it leaves while sampling without
# TerminateMonitor (returning from main, and after FreeLibrary), and each process must end
# within 2 s of the host's last call. Wine keeps its prefix in DBGAUGE_WINE_PREFIX (default
# ~/.cache/dbgauge-windows/wine); the server lives in a temporary directory and is stopped
# however the run ends.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -ne 1 ]; then
  echo "usage: $0 OUT   (the directory scripts/windows.sh installed into)" >&2
  exit 2
fi
out=$(cd "$1" && pwd)
wine=/usr/lib/wine/wine64
for file in "$wine" "$out/x86_64/bin/dbgauge.dll" "$out/x86_64/tests/sampling_host.exe" \
            "$out/x86_64/tests/abi_suite.exe"; do
  [ -e "$file" ] || { echo "windows_test: $file is missing (run scripts/windows.sh first)" >&2; exit 1; }
done
export WINEPREFIX=${DBGAUGE_WINE_PREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/dbgauge-windows/wine}
export WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$WINEPREFIX"
# The installation key of the database client, as its installer leaves it.
"$wine" reg add 'HKEY_LOCAL_MACHINE\SOFTWARE\ORACLE' /f >/dev/null

server=$(mktemp -d "${TMPDIR:-/tmp}/dbgauge-wine-pg.XXXXXX")
trap '"$top/scripts/pg_stop.sh" "$server" >/dev/null 2>&1 || true; rm -rf "$server"' EXIT
"$top/scripts/pg_start.sh" "$server" >/dev/null
set -a
# shellcheck disable=SC1091 # written by pg_start.sh
. "$server/server.env"
set +a
export DBGAUGE_SAMPLING_RATE=1

# Wine's drive Z: is the Unix root.
dll="Z:$out/x86_64/bin/dbgauge.dll"
# run_limited PROGRAM ARGS...: OUT/x86_64/tests/PROGRAM under Wine with the DLL's path first,
# ended (status 124) when it has not ended within run_limit seconds: a hang fails the run
# instead of holding it.
run_limit=120
run_limited() {
  local program=$1 status=0
  shift
  timeout --kill-after=10 "$run_limit" "$wine" "$out/x86_64/tests/$program" "${dll//\//\\}" "$@" \
    || status=$?
  if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
    echo "windows_test: $program $* did not end within $run_limit s" >&2
  fi
  return "$status"
}
start=$SECONDS
run_limited sampling_host.exe
echo "windows_test: sampling_host passed under Wine in $((SECONDS - start)) s"

# ends_promptly OPTION: runs the host with OPTION (it leaves without TerminateMonitor) and
# checks that its process ended within the limit after the "last call at MS" it printed.
limit_ms=2000
log=$server/host.log
ends_promptly() {
  local option=$1 status=0 last ended
  run_limited sampling_host.exe 2 "$option" >"$log" || status=$?
  ended=$(date +%s%3N)
  cat "$log"
  if [ "$status" -ne 0 ]; then
    echo "windows_test: sampling_host $option failed with status $status" >&2
    exit 1
  fi
  last=$(sed -n 's/^last call at \([0-9]*\).*/\1/p' "$log")
  if [ -z "$last" ]; then
    echo "windows_test: sampling_host $option printed no \"last call at\" line" >&2
    exit 1
  fi
  if [ $((ended - last)) -ge "$limit_ms" ]; then
    echo "windows_test: sampling_host $option ended $((ended - last)) ms after its last call" \
         "(limit $limit_ms ms)" >&2
    exit 1
  fi
  echo "windows_test: sampling_host $option ended $((ended - last)) ms after its last call"
}
ends_promptly --exit-without-terminate
ends_promptly --free-without-terminate

# The library's ABI suite: every export through its type, the cases of tests/windows.
start=$SECONDS
run_limited abi_suite.exe
echo "windows_test: abi_suite passed under Wine in $((SECONDS - start)) s"

# The trace reaches the debugger channel (OutputDebugStringA, which Wine's debugstr channel
# shows) only while TAV_PT_TRACE is defined, and never with the password in it.
traced() {
  WINEDEBUG=-all,warn+debugstr run_limited abi_suite.exe "browse: counters" 2>&1 >/dev/null \
    | grep OutputDebugStringA || true
}
trace=$(TAV_PT_TRACE=1 traced)
untraced=$(unset TAV_PT_TRACE; traced)
case $trace in
  *'"\n->Enter(OracleConnect)\n"'*) ;;
  *) echo "windows_test: no trace in the debugger output with TAV_PT_TRACE=1" >&2; exit 1 ;;
esac
case $trace in
  *"$DBGAUGE_PG_MONITOR_PASSWORD"*) echo "windows_test: the trace holds the password" >&2; exit 1 ;;
esac
[ -z "$untraced" ] || { echo "windows_test: debugger output without TAV_PT_TRACE: $untraced" >&2; exit 1; }
echo "windows_test: the trace went to OutputDebugStringA ($(wc -l <<<"$trace") pieces), only when asked for"
