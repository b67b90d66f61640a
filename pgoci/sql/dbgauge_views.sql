-- dbgauge: the V$ views that the monitor reads, computed live from the server's
-- statistics views. Idempotent: run it again to bring an installation up to date.
-- Install as a superuser (or the database owner) into the monitored database:
--   psql -d DB -f dbgauge_views.sql
-- Monitoring roles read the views through membership in pg_monitor.
--
-- Names are lower case because unquoted identifiers fold to lower case; the client
-- library turns "STATISTIC#" into statistic_no and "SERIAL#" into serial_no.

BEGIN;

-- The notices of "... IF EXISTS" on a first installation say nothing worth reading; for
-- this transaction only, so the session keeps its own setting.
SET LOCAL client_min_messages = warning;

CREATE SCHEMA IF NOT EXISTS dbgauge;
-- The layout of this script's objects. A client that answers the views itself reads it at
-- logon: an installation whose layout differs (made by an older script) is not used, and
-- the client answers the views as for a database without them, until the script is run
-- again. Change the number whenever a view or function changes what it reads.
COMMENT ON SCHEMA dbgauge IS 'dbgauge statistics views, layout 2';

-- Statistics of the database the session is connected to.
CREATE OR REPLACE VIEW dbgauge.database_stats AS
  SELECT * FROM pg_catalog.pg_stat_database WHERE datname = pg_catalog.current_database();

-- Client sessions (one row per client backend).
CREATE OR REPLACE VIEW dbgauge.client_sessions AS
  SELECT * FROM pg_catalog.pg_stat_activity WHERE backend_type = 'client backend';

-- The transactions of the monitor's own session, which the server counts in
-- pg_stat_database as the user's: dbgauge's client keeps count of them and sets
-- pgoci.own_transactions to "COMMITS ROLLBACKS" for its session before it reads the
-- statistics (from PostgreSQL 15 on, when it also has the server publish them at once), so
-- that user commits and user rollbacks count only the user's. 0 for any other session.
CREATE OR REPLACE VIEW dbgauge.own_transactions AS
  SELECT coalesce(nullif(pg_catalog.split_part(s.own, ' ', 1), '')::bigint, 0) AS commits,
         coalesce(nullif(pg_catalog.split_part(s.own, ' ', 2), '')::bigint, 0) AS rollbacks
  FROM (SELECT pg_catalog.current_setting('pgoci.own_transactions', true) AS own) s;

-- The statistic names, numbered from 0 with gaps only where the server's version lacks
-- a statistic. The class follows the usual grouping: 1 user, 2 redo, 4 enqueue, 8 cache,
-- 64 SQL. since_version is the lowest server_version_num that has the statistic (0: every
-- version): the session figures and pg_stat_wal came with 14. A statistic keeps its number
-- on every version, so stored statements that name one by number go on reading it. A table
-- (not a list in the view), so that a statement reads one row by its key instead of
-- building the whole list.
CREATE TABLE IF NOT EXISTS dbgauge.statistic_names (
  statistic_no integer PRIMARY KEY,
  name text NOT NULL,
  class integer NOT NULL
);
-- Installations made before the versions were kept get the column here.
ALTER TABLE dbgauge.statistic_names ADD COLUMN IF NOT EXISTS since_version integer NOT NULL
  DEFAULT 0;
DELETE FROM dbgauge.statistic_names;
INSERT INTO dbgauge.statistic_names (statistic_no, name, class, since_version) VALUES
  (0, 'logons cumulative', 1, 140000),
  (1, 'logons current', 1, 0),
  (2, 'user commits', 1, 0),
  (3, 'user rollbacks', 1, 0),
  (4, 'session logical reads', 1, 0),
  (5, 'physical reads', 8, 0),
  (6, 'buffer cache hits', 8, 0),
  (7, 'table scan rows gotten', 64, 0),
  (8, 'rows fetched', 64, 0),
  (9, 'rows inserted', 64, 0),
  (10, 'rows updated', 64, 0),
  (11, 'rows deleted', 64, 0),
  (12, 'temp files created', 64, 0),
  (13, 'temp space written (bytes)', 64, 0),
  (14, 'enqueue deadlocks', 4, 0),
  (15, 'recovery conflicts', 1, 0),
  (16, 'checksum failures', 8, 0),
  (17, 'physical read total time (ms)', 8, 0),
  (18, 'physical write total time (ms)', 8, 0),
  (19, 'session connect time (ms)', 1, 140000),
  (20, 'session active time (ms)', 1, 140000),
  (21, 'session idle in transaction time (ms)', 1, 140000),
  (22, 'sessions abandoned', 1, 140000),
  (23, 'sessions fatal', 1, 140000),
  (24, 'sessions killed', 1, 140000),
  (25, 'redo entries', 2, 140000),
  (26, 'redo size', 2, 140000),
  (27, 'redo full page images', 2, 140000),
  (28, 'redo buffer allocation retries', 2, 140000),
  (29, 'redo writes', 2, 140000),
  (30, 'redo synch writes', 2, 140000),
  (31, 'redo write time (ms)', 2, 140000),
  (32, 'redo synch time (ms)', 2, 140000),
  (33, 'DBWR checkpoints', 8, 0),
  (34, 'checkpoints requested', 8, 0),
  (35, 'checkpoint write time (ms)', 8, 0),
  (36, 'checkpoint sync time (ms)', 8, 0),
  (37, 'DBWR checkpoint buffers written', 8, 0),
  (38, 'buffers written by background writer', 8, 0),
  (39, 'background writer stops (maxwritten)', 8, 0),
  (40, 'buffers written by backends', 8, 0),
  (41, 'backend fsyncs', 8, 0),
  (42, 'buffers allocated', 8, 0),
  (43, 'physical writes', 8, 0),
  (44, 'locks held', 4, 0),
  (45, 'locks waiting', 4, 0),
  (46, 'sessions active', 1, 0),
  (47, 'sessions idle in transaction', 1, 0),
  (48, 'table scans', 64, 0),
  (49, 'index scans', 64, 0),
  (50, 'dead rows', 64, 0),
  (51, 'vacuums', 64, 0),
  (52, 'analyzes', 64, 0),
  (53, 'database size (bytes)', 8, 0),
  (54, 'archived WAL files', 2, 0),
  (55, 'failed WAL archivals', 2, 0),
  (56, 'prepared transactions', 1, 0);
ANALYZE dbgauge.statistic_names;

CREATE OR REPLACE VIEW dbgauge."v$statname" AS
  SELECT s.statistic_no, s.name, s.class
  FROM dbgauge.statistic_names s
  WHERE s.since_version <= pg_catalog.current_setting('server_version_num')::integer
  ORDER BY s.statistic_no;

-- The statistic values, one function per source. Each returns the values of its statistics
-- as an array from one pass over the source; the statements inside a function are
-- planned once per session. The view calls each function from a subquery without
-- reference to the row, which the server evaluates at most once per statement, and only
-- when a row asks for one of its statistics: one statistic reads only its own source, and
-- all statistics together read each source once. A source that fails (a column renamed by
-- a release newer than this script, a permission missing) fails only the statistics it
-- gives.
--
-- Where the server's statistics views moved between releases, a function returns the
-- statement of the newest release its server has reached: each "IF pg_catalog.current_setting('server_version_num')::integer >= N THEN RETURN
-- (...); END IF;" serves N and later, newest first, and the last RETURN the oldest
-- releases. The function reads the version each time it runs, so the same installation
-- answers right after the server is upgraded to another major version. Clients that answer
-- the views themselves choose the same statement once at logon: keep this form (one
-- RETURN per version, N a major version times 10000).

CREATE OR REPLACE FUNCTION dbgauge.database_values() RETURNS bigint[]
LANGUAGE plpgsql STABLE AS $fn$
BEGIN
  -- Statistics 2 to 18; user commits and rollbacks without the monitor's own.
  RETURN (SELECT ARRAY[d.xact_commit - o.commits, d.xact_rollback - o.rollbacks,
                       d.blks_read + d.blks_hit, d.blks_read,
                       d.blks_hit, d.tup_returned, d.tup_fetched, d.tup_inserted,
                       d.tup_updated, d.tup_deleted, d.temp_files, d.temp_bytes, d.deadlocks,
                       d.conflicts, coalesce(d.checksum_failures, 0),
                       d.blk_read_time::bigint, d.blk_write_time::bigint]
          FROM dbgauge.database_stats d, dbgauge.own_transactions o);
END
$fn$;

CREATE OR REPLACE FUNCTION dbgauge.database_session_values() RETURNS bigint[]
LANGUAGE plpgsql STABLE AS $fn$
BEGIN
  -- Statistics 0 and 19 to 24: the database's session figures, kept from 14 on.
  IF pg_catalog.current_setting('server_version_num')::integer >= 140000 THEN
    RETURN (SELECT ARRAY[d.sessions, d.session_time::bigint, d.active_time::bigint,
                         d.idle_in_transaction_time::bigint, d.sessions_abandoned,
                         d.sessions_fatal, d.sessions_killed]
            FROM dbgauge.database_stats d);
  END IF;
  RETURN (NULL::bigint[]);
END
$fn$;

CREATE OR REPLACE FUNCTION dbgauge.session_counts() RETURNS bigint[]
LANGUAGE plpgsql STABLE AS $fn$
BEGIN
  -- Statistics 1, 46 and 47.
  RETURN (SELECT ARRAY[count(*),
                       count(*) FILTER (WHERE a.state = 'active'),
                       count(*) FILTER (WHERE a.state LIKE 'idle in transaction%')]
          FROM dbgauge.client_sessions a);
END
$fn$;

CREATE OR REPLACE FUNCTION dbgauge.wal_values() RETURNS bigint[]
LANGUAGE plpgsql STABLE AS $fn$
BEGIN
  -- Statistics 25 to 32: pg_stat_wal from 14 on; from 18 the writes and syncs of WAL and
  -- their times are in pg_stat_io (object wal, context normal: what XLogWrite writes and
  -- syncs, not the initialisation of new segments).
  IF pg_catalog.current_setting('server_version_num')::integer >= 180000 THEN
    RETURN (SELECT ARRAY[w.wal_records, w.wal_bytes::bigint, w.wal_fpi, w.wal_buffers_full,
                         o.writes, o.fsyncs, o.write_time, o.fsync_time]
            FROM pg_catalog.pg_stat_wal w,
                 (SELECT coalesce(sum(i.writes), 0)::bigint AS writes,
                         coalesce(sum(i.fsyncs), 0)::bigint AS fsyncs,
                         coalesce(sum(i.write_time), 0)::bigint AS write_time,
                         coalesce(sum(i.fsync_time), 0)::bigint AS fsync_time
                  FROM pg_catalog.pg_stat_io i
                  WHERE i.object = 'wal' AND i.context = 'normal') o);
  END IF;
  IF pg_catalog.current_setting('server_version_num')::integer >= 140000 THEN
    RETURN (SELECT ARRAY[w.wal_records, w.wal_bytes::bigint, w.wal_fpi, w.wal_buffers_full,
                         w.wal_write, w.wal_sync, w.wal_write_time::bigint,
                         w.wal_sync_time::bigint]
            FROM pg_catalog.pg_stat_wal w);
  END IF;
  RETURN (NULL::bigint[]);
END
$fn$;

CREATE OR REPLACE FUNCTION dbgauge.writer_values() RETURNS bigint[]
LANGUAGE plpgsql STABLE AS $fn$
BEGIN
  -- Statistics 33 to 43. From 17 the checkpointer's figures are in pg_stat_checkpointer,
  -- and the writes and fsyncs of shared buffers by the other processes (client backends,
  -- autovacuum, background workers), which pg_stat_bgwriter counted as buffers_backend and
  -- buffers_backend_fsync, are in pg_stat_io.
  IF pg_catalog.current_setting('server_version_num')::integer >= 170000 THEN
    RETURN (SELECT ARRAY[c.num_timed + c.num_requested, c.num_requested,
                         c.write_time::bigint, c.sync_time::bigint, c.buffers_written,
                         b.buffers_clean, b.maxwritten_clean, o.writes, o.fsyncs,
                         b.buffers_alloc, c.buffers_written + b.buffers_clean + o.writes]
            FROM pg_catalog.pg_stat_checkpointer c, pg_catalog.pg_stat_bgwriter b,
                 (SELECT coalesce(sum(i.writes), 0)::bigint AS writes,
                         coalesce(sum(i.fsyncs), 0)::bigint AS fsyncs
                  FROM pg_catalog.pg_stat_io i
                  WHERE i.object = 'relation'
                    AND i.backend_type NOT IN ('checkpointer', 'background writer')) o);
  END IF;
  RETURN (SELECT ARRAY[b.checkpoints_timed + b.checkpoints_req, b.checkpoints_req,
                       b.checkpoint_write_time::bigint, b.checkpoint_sync_time::bigint,
                       b.buffers_checkpoint, b.buffers_clean, b.maxwritten_clean,
                       b.buffers_backend, b.buffers_backend_fsync, b.buffers_alloc,
                       b.buffers_checkpoint + b.buffers_clean + b.buffers_backend]
          FROM pg_catalog.pg_stat_bgwriter b);
END
$fn$;

CREATE OR REPLACE FUNCTION dbgauge.lock_counts() RETURNS bigint[]
LANGUAGE plpgsql STABLE AS $fn$
BEGIN
  -- Statistics 44 and 45.
  RETURN (SELECT ARRAY[count(*) FILTER (WHERE l.granted),
                       count(*) FILTER (WHERE NOT l.granted)]
          FROM pg_catalog.pg_locks l);
END
$fn$;

CREATE OR REPLACE FUNCTION dbgauge.table_values() RETURNS bigint[]
LANGUAGE plpgsql STABLE AS $fn$
BEGIN
  -- Statistics 48 to 52.
  RETURN (SELECT ARRAY[coalesce(sum(t.seq_scan), 0), coalesce(sum(t.idx_scan), 0),
                       coalesce(sum(t.n_dead_tup), 0),
                       coalesce(sum(t.vacuum_count + t.autovacuum_count), 0),
                       coalesce(sum(t.analyze_count + t.autoanalyze_count), 0)]::bigint[]
          FROM pg_catalog.pg_stat_all_tables t);
END
$fn$;

CREATE OR REPLACE FUNCTION dbgauge.archiver_values() RETURNS bigint[]
LANGUAGE plpgsql STABLE AS $fn$
BEGIN
  -- Statistics 54 and 55.
  RETURN (SELECT ARRAY[r.archived_count, r.failed_count] FROM pg_catalog.pg_stat_archiver r);
END
$fn$;

CREATE OR REPLACE FUNCTION dbgauge.prepared_count() RETURNS bigint
LANGUAGE plpgsql STABLE AS $fn$
BEGIN
  -- Statistic 56.
  RETURN (SELECT count(*) FROM pg_catalog.pg_prepared_xacts);
END
$fn$;

CREATE OR REPLACE VIEW dbgauge."v$sysstat" AS
  SELECT n.statistic_no, n.name, n.class,
    CASE
      WHEN n.statistic_no IN (1, 46, 47) THEN (SELECT dbgauge.session_counts())
        [CASE n.statistic_no WHEN 1 THEN 1 WHEN 46 THEN 2 ELSE 3 END]
      WHEN n.statistic_no = 0 THEN (SELECT dbgauge.database_session_values())[1]
      WHEN n.statistic_no BETWEEN 2 AND 18 THEN (SELECT dbgauge.database_values())
        [n.statistic_no - 1]
      WHEN n.statistic_no BETWEEN 19 AND 24 THEN (SELECT dbgauge.database_session_values())
        [n.statistic_no - 17]
      WHEN n.statistic_no BETWEEN 25 AND 32 THEN (SELECT dbgauge.wal_values())
        [n.statistic_no - 24]
      WHEN n.statistic_no BETWEEN 33 AND 43 THEN (SELECT dbgauge.writer_values())
        [n.statistic_no - 32]
      WHEN n.statistic_no IN (44, 45) THEN (SELECT dbgauge.lock_counts())[n.statistic_no - 43]
      WHEN n.statistic_no BETWEEN 48 AND 52 THEN (SELECT dbgauge.table_values())
        [n.statistic_no - 47]
      WHEN n.statistic_no = 53 THEN pg_catalog.pg_database_size(pg_catalog.current_database())
      WHEN n.statistic_no IN (54, 55) THEN (SELECT dbgauge.archiver_values())
        [n.statistic_no - 53]
      WHEN n.statistic_no = 56 THEN (SELECT dbgauge.prepared_count())
    END AS value
  FROM dbgauge.statistic_names n
  WHERE n.since_version <= pg_catalog.current_setting('server_version_num')::integer
  ORDER BY n.statistic_no;

-- The per-session statistics: every client session with every statistic number. Where the
-- server keeps a statistic per backend it comes from its source, the rest are 1 (logons)
-- or 0. Each source is read at most once per statement, whatever the number of sessions
-- and statistics asked for: the sessions (pg_stat_activity) once, the locks once and
-- counted per backend, then joined by pid. Each sourced statistic is a branch of its own
-- with its number as a constant, so a statement that asks for other numbers drops the
-- branch when it is planned; a source that no remaining branch reads is never read (a
-- materialized CTE runs when it is first scanned). The number of a branch must be in
-- statistic_names, as the rows of the other branches are. The names too are read once, not
-- once per session, so that a cycle over many sessions adds little to the table scan
-- counts it reports.
CREATE OR REPLACE VIEW dbgauge."v$sesstat" AS
  WITH sessions AS MATERIALIZED (
         SELECT a.pid, a.backend_start, a.state FROM dbgauge.client_sessions a),
       locks AS MATERIALIZED (
         SELECT l.pid, count(*) FILTER (WHERE l.granted) AS held,
                count(*) FILTER (WHERE NOT l.granted) AS waiting
         FROM pg_catalog.pg_locks l
         GROUP BY l.pid),
       unsourced AS MATERIALIZED (
         SELECT n.statistic_no FROM dbgauge.statistic_names n
         WHERE n.statistic_no NOT IN (19, 44, 45, 46, 47)
           AND n.since_version <= pg_catalog.current_setting('server_version_num')::integer)
  SELECT s.pid AS sid, n.statistic_no,
         CASE WHEN n.statistic_no IN (0, 1) THEN 1 ELSE 0 END::bigint AS value
  FROM sessions s CROSS JOIN unsourced n
  UNION ALL
  -- session connect time (ms), rounded as the assignment to bigint rounds
  SELECT s.pid, 19, (extract(epoch FROM pg_catalog.now() - s.backend_start) * 1000)::bigint
  FROM sessions s
  UNION ALL
  SELECT s.pid, 44, coalesce(l.held, 0) FROM sessions s LEFT JOIN locks l ON l.pid = s.pid
  UNION ALL
  SELECT s.pid, 45, coalesce(l.waiting, 0) FROM sessions s LEFT JOIN locks l ON l.pid = s.pid
  UNION ALL
  SELECT s.pid, 46, CASE WHEN s.state = 'active' THEN 1 ELSE 0 END::bigint FROM sessions s
  UNION ALL
  SELECT s.pid, 47, CASE WHEN s.state LIKE 'idle in transaction%' THEN 1 ELSE 0 END::bigint
  FROM sessions s;

-- Earlier installations computed each value with a function that read its source again
-- for every row.
DROP FUNCTION IF EXISTS dbgauge.session_value(integer, integer);
DROP FUNCTION IF EXISTS dbgauge.system_value(integer);

-- The address that ties a session to its process: the backend pid as 8 hex digits.
CREATE OR REPLACE VIEW dbgauge."v$process" AS
  SELECT pg_catalog.lpad(pg_catalog.to_hex(a.pid), 8, '0') AS addr,
         a.pid AS pid,
         a.pid::text AS spid,
         a.usename::text AS username,
         a.backend_type AS program,
         a.backend_start AS logon_time
  FROM pg_catalog.pg_stat_activity a;

CREATE OR REPLACE VIEW dbgauge."v$session" AS
  SELECT a.pid AS sid,
         (extract(epoch FROM a.backend_start)::bigint % 2147483647)::int AS serial_no,
         pg_catalog.lpad(pg_catalog.to_hex(a.pid), 8, '0') AS paddr,
         a.usename::text AS username,
         CASE WHEN a.state = 'active' THEN 'ACTIVE' ELSE 'INACTIVE' END AS status,
         coalesce(a.client_hostname, pg_catalog.host(a.client_addr)) AS terminal,
         NULLIF(a.application_name, '') AS program,
         a.datname::text AS schemaname,
         a.backend_start AS logon_time,
         'USER'::text AS type
  FROM dbgauge.client_sessions a;

CREATE OR REPLACE VIEW dbgauge."v$instance" AS
  SELECT 1 AS instance_number,
         coalesce(NULLIF(pg_catalog.current_setting('cluster_name'), ''),
                  pg_catalog.current_database()::text) AS instance_name,
         coalesce(pg_catalog.host(pg_catalog.inet_server_addr()), 'localhost') AS host_name,
         pg_catalog.current_setting('server_version') AS version,
         pg_catalog.pg_postmaster_start_time() AS startup_time,
         'OPEN'::text AS status,
         'ACTIVE'::text AS database_status;

-- One-row table for statements that select an expression only.
CREATE OR REPLACE VIEW dbgauge.dual AS SELECT 'X'::varchar(1) AS dummy;

-- The first argument unless it is NULL. The client library spells NVL as coalesce, which
-- also accepts arguments of different types; this function serves other clients.
CREATE OR REPLACE FUNCTION dbgauge.nvl(anyelement, anyelement) RETURNS anyelement
  LANGUAGE sql IMMUTABLE AS 'SELECT coalesce($1, $2)';

GRANT USAGE ON SCHEMA dbgauge TO pg_monitor;
GRANT SELECT ON ALL TABLES IN SCHEMA dbgauge TO pg_monitor;
GRANT USAGE ON SCHEMA dbgauge TO PUBLIC;
GRANT SELECT ON dbgauge.dual TO PUBLIC;

COMMIT;
