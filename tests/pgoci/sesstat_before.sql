-- The per-session statistics view as it was defined before it read each source once per
-- statement: one function call per row, each reading its source again. Kept for the test
-- that requires the view's rows to be the same (sesstat_view_test.cpp); installed into a
-- schema of its own, beside the current views it reads.
CREATE SCHEMA IF NOT EXISTS dbgauge_before;

CREATE OR REPLACE FUNCTION dbgauge_before.session_value(statistic integer, backend integer)
RETURNS bigint LANGUAGE plpgsql STABLE AS $fn$
DECLARE
  result bigint;
BEGIN
  CASE statistic
    WHEN 0, 1 THEN result := 1;
    WHEN 19 THEN SELECT (extract(epoch FROM pg_catalog.now() - a.backend_start) * 1000)
                   INTO result FROM dbgauge.client_sessions a WHERE a.pid = backend;
    WHEN 44 THEN SELECT count(*) INTO result FROM pg_catalog.pg_locks
                   WHERE pid = backend AND granted;
    WHEN 45 THEN SELECT count(*) INTO result FROM pg_catalog.pg_locks
                   WHERE pid = backend AND NOT granted;
    WHEN 46 THEN SELECT count(*) INTO result FROM dbgauge.client_sessions a
                   WHERE a.pid = backend AND a.state = 'active';
    WHEN 47 THEN SELECT count(*) INTO result FROM dbgauge.client_sessions a
                   WHERE a.pid = backend AND a.state LIKE 'idle in transaction%';
    ELSE result := 0;
  END CASE;
  RETURN result;
END
$fn$;

CREATE OR REPLACE VIEW dbgauge_before."v$sesstat" AS
  SELECT s.pid AS sid, n.statistic_no, dbgauge_before.session_value(n.statistic_no, s.pid) AS value
  FROM dbgauge.client_sessions s CROSS JOIN dbgauge.statistic_names n;

GRANT USAGE ON SCHEMA dbgauge_before TO pg_monitor;
GRANT SELECT ON dbgauge_before."v$sesstat" TO pg_monitor;
