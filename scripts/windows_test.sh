#!/usr/bin/env bash
# Runs the Windows host of tests/windows under Wine against a throwaway PostgreSQL server:
# scripts/windows_test.sh OUT   (OUT as scripts/windows.sh made it; x86_64 only, since
# this kernel runs no 32-bit Windows programs)
# The host loads OUT/x86_64/bin/dbgauge.dll, activates one V$SYSSTAT measurement, waits for
# values and stops the monitor. Wine keeps its prefix in DBGAUGE_WINE_PREFIX (default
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
start=$SECONDS
"$wine" "$out/x86_64/tests/sampling_host.exe" "${dll//\//\\}"
echo "windows_test: sampling_host passed under Wine in $((SECONDS - start)) s"

# The library's ABI suite: every export through its type, the cases of tests/windows.
start=$SECONDS
"$wine" "$out/x86_64/tests/abi_suite.exe" "${dll//\//\\}"
echo "windows_test: abi_suite passed under Wine in $((SECONDS - start)) s"

# The trace reaches the debugger channel (OutputDebugStringA, which Wine's debugstr channel
# shows) only while TAV_PT_TRACE is defined, and never with the password in it.
traced() {
  WINEDEBUG=-all,warn+debugstr "$wine" "$out/x86_64/tests/abi_suite.exe" "${dll//\//\\}" \
    "browse: counters" 2>&1 >/dev/null | grep OutputDebugStringA || true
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
