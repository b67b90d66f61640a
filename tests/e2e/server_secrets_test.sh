#!/usr/bin/env bash
# The throwaway server's passwords stay out of sight of other local users: server.env is
# readable by its owner only, and no psql that scripts/pg_start.sh runs has a password on
# its command line (which every user can read with ps). Every psql call goes through a
# recording wrapper that logs its arguments before it runs the real psql.
#   server_secrets_test.sh SCRIPTS_DIR
set -euo pipefail
scripts=$(cd "${1:?usage: server_secrets_test.sh SCRIPTS_DIR}" && pwd)
real_psql=$(command -v psql) || { echo "psql is not installed" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/dbgauge-secrets.XXXXXX")
cleanup() {
  if [ -f "$work/pg/server.env" ]; then "$scripts/pg_stop.sh" "$work/pg" >/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

mkdir "$work/wrap"
cat > "$work/wrap/psql" <<WRAP
#!/bin/sh
printf '%s\n' "\$*" >> "$work/psql-args.log"
exec "$real_psql" "\$@"
WRAP
chmod +x "$work/wrap/psql"

PATH=$work/wrap:$PATH "$scripts/pg_start.sh" "$work/pg" >/dev/null
. "$work/pg/server.env"

failed=0
mode=$(stat -c %a "$work/pg/server.env")
if [ "$mode" != 600 ]; then
  echo "server.env has mode $mode, not 600"; failed=1
fi
calls=$(wc -l < "$work/psql-args.log")
if [ "$calls" -lt 2 ]; then
  echo "the wrapper saw $calls psql calls: pg_start.sh no longer runs psql from PATH"; failed=1
fi
for name in admin monitor; do
  var=DBGAUGE_PG_$(echo "$name" | tr a-z A-Z)_PASSWORD
  if grep -qF -- "${!var}" "$work/psql-args.log"; then
    echo "the $name password is on a psql command line:"; cat "$work/psql-args.log"; failed=1
  fi
done
# The monitor role was created with its password all the same.
PGPASSWORD=$DBGAUGE_PG_MONITOR_PASSWORD "$real_psql" -X -At -h "$DBGAUGE_PG_HOST" \
  -p "$DBGAUGE_PG_PORT" -U "$DBGAUGE_PG_MONITOR_USER" -d "$DBGAUGE_PG_DATABASE" \
  -c "SELECT 'monitor logs on'" || { echo "the monitor role cannot log on"; failed=1; }
exit "$failed"
