#!/usr/bin/env bash
# Every dbgauge command line in the ```sh blocks of README.md and docs/*.md runs, through
# the installed prefix, against the throwaway server, and ends with the status it is
# documented to end with.
#   docs_examples_test.sh SOURCE_DIR PREFIX SERVER_ENV
#
# What counts as an example, and how one is written (README.md, "Documentation", says so
# too):
# - A line of a ```sh block whose first word is `dbgauge`, with the lines that a trailing
#   "\" continues. Other lines of the block (scripts, ctest, comments) are not run.
# - The placeholders HOST, PORT, DB and U (a whole word, or a part between ":", "/", "@",
#   "=" and quotes) stand for the server's host, port, database and user, and BAREDB for
#   its database with nothing installed; $SERVER is set to HOST:PORT/DB. The password comes from PGPASSWORD, which examples never show.
# - The examples of one file run in order in one fresh directory, so that a later one can
#   read what an earlier one wrote.
# - A trailing comment "# exit N ..." gives the expected exit status (0 otherwise);
#   "# not run: WHY" keeps an example out (for one that needs a person at the terminal).
# - Each example has 120 seconds; keep --duration short.
set -euo pipefail
source_dir=$(cd "${1:?usage: docs_examples_test.sh SOURCE_DIR PREFIX SERVER_ENV}" && pwd)
prefix=$(cd "$2" && pwd)
server_env=$3
[ -f "$server_env" ] || { echo "FAIL: no server description $server_env" >&2; exit 1; }
# shellcheck disable=SC1090
. "$server_env"

work=$(mktemp -d "${TMPDIR:-/tmp}/dbgauge-docs.XXXXXX")
trap 'rm -rf "$work"' EXIT

# The environment of every example: the installed dbgauge first on the path, the
# server's password, and none of the caller's PostgreSQL or dbgauge settings.
while IFS= read -r name; do unset "$name"; done < <(env | sed -n 's/^\(PG[A-Z_]*\|DBGAUGE_[A-Z_]*\)=.*/\1/p')
export PATH=$prefix/bin:$PATH HOME=$work PGPASSWORD=$DBGAUGE_PG_MONITOR_PASSWORD
export DBGAUGE_PIPE_DIR=$work SERVER=$DBGAUGE_PG_HOST:$DBGAUGE_PG_PORT/$DBGAUGE_PG_DATABASE

# Prints one record per example: FILE:LINE, a tab, the command (continuations joined).
examples_of() {
  awk '
    /^```sh[ \t]*$/ { in_block = 1; next }
    /^```/          { in_block = 0; next }
    !in_block       { next }
    pending != "" {
      line = $0; sub(/^[ \t]+/, "", line)
      pending = pending " " line
      if (pending ~ /\\$/) { sub(/[ \t]*\\$/, "", pending); next }
      print FILENAME ":" start "\t" pending; pending = ""; next
    }
    /^dbgauge([ \t]|$)/ {
      start = FNR; pending = $0
      if (pending ~ /\\$/) { sub(/[ \t]*\\$/, "", pending); next }
      print FILENAME ":" start "\t" pending; pending = ""; next
    }
    # Another way of running the program would escape this test: it must be written as
    # a plain dbgauge command.
    /(^|[ \t])[A-Z_]+=[^ \t]* +[^ \t]*dbgauge[ \t]|^[^ \t#]*\/dbgauge[ \t]/ {
      print FILENAME ":" FNR "\tUNRUNNABLE " $0
    }
  ' "$1"
}

substitute() {
  HOST=$DBGAUGE_PG_HOST PORT=$DBGAUGE_PG_PORT DB=$DBGAUGE_PG_DATABASE \
  BAREDB=$DBGAUGE_PG_BARE_DATABASE U=$DBGAUGE_PG_MONITOR_USER perl -pe '
    for my $name (qw(HOST PORT DB BAREDB U)) {
      s{(?<![^\s:/@="\x27])$name(?![^\s:/@"\x27])}{$ENV{$name}}g;
    }'
}

failed=0 ran=0 skipped=0
cd "$source_dir"
for doc in README.md docs/*.md; do
  dir=$work/$(basename "$doc" .md)
  mkdir -p "$dir"
  while IFS=$'\t' read -r place command; do
    if [[ $command == UNRUNNABLE* ]]; then
      echo "FAIL: $place: write the program as a plain \"dbgauge\" command, so that it is run:"
      echo "  ${command#UNRUNNABLE }"
      failed=1
      continue
    fi
    comment=$(sed -n 's/.*[[:space:]]#[[:space:]]*\(.*\)$/\1/p' <<<"$command")
    if [[ $comment == "not run:"* ]]; then
      skipped=$((skipped + 1))
      continue
    fi
    expected=0
    [[ $comment =~ ^exit\ ([0-9]+) ]] && expected=${BASH_REMATCH[1]}
    run=$(substitute <<<"$command")
    ran=$((ran + 1))
    status=0
    (cd "$dir" && timeout -k 10 120 bash -c "$run" </dev/null >"$work/out" 2>"$work/err") || status=$?
    if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
      echo "FAIL: $place: still running after 120 seconds (a watch without --duration runs"
      echo "  until Ctrl-C):"
      echo "  $run"
      failed=1
    elif [ "$status" -ne "$expected" ]; then
      echo "FAIL: $place: exit status $status, documented $expected:"
      echo "  $run"
      echo "  standard output (end):"; tail -n 15 "$work/out" | sed 's/^/    /'
      echo "  standard error (end):";  tail -n 15 "$work/err" | sed 's/^/    /'
      failed=1
    fi
  done < <(examples_of "$doc")
done
echo "docs examples: $ran run, $skipped not run"
[ "$ran" -gt 0 ] || { echo "FAIL: no example found" >&2; exit 1; }
exit $failed
