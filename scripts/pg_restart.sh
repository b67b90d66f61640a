#!/usr/bin/env bash
# Restarts the throwaway server described in DIR/server.env on the same port, so that
# open client sessions lose their connections: scripts/pg_restart.sh DIR [SECONDS]
# With SECONDS, the server stays down that long between the stop and the start; the
# script returns once the server accepts connections again.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/pg_common.sh"
dir=${1:?usage: pg_restart.sh DIR [SECONDS]}
down=${2:-}
pg_load_env "$dir"
pg_ctl_as_server() {
  pg_as_server_user "$DBGAUGE_PG_OS_USER" "$DBGAUGE_PG_BIN/pg_ctl" -D "$DBGAUGE_PG_DATA" "$@"
}
if [ -z "$down" ]; then
  pg_ctl_as_server -l "$DBGAUGE_PG_ROOT/server.log" -o "-p $DBGAUGE_PG_PORT" -m fast -w -t 30 \
    restart >/dev/null
else
  pg_ctl_as_server -m fast -w -t 30 stop >/dev/null
  sleep "$down"
  pg_ctl_as_server -l "$DBGAUGE_PG_ROOT/server.log" -o "-p $DBGAUGE_PG_PORT" -w -t 30 \
    start >/dev/null
fi
