#!/usr/bin/env bash
# The installed manual page dbgauge(1) renders without a warning, and it names every verb
# of the installed dbgauge and every long option that `dbgauge VERB --help` prints, so
# that the page and the program cannot drift apart.
#   man_page_test.sh PREFIX
set -euo pipefail
prefix=$(cd "${1:?usage: man_page_test.sh PREFIX}" && pwd)
page=$prefix/share/man/man1/dbgauge.1
dbgauge=$prefix/bin/dbgauge
[ -f "$page" ] || { echo "FAIL: $page is not installed" >&2; exit 1; }

failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }

# Warnings of every kind, and the man macros' own style checks.
warnings=$(groff -t -man -Tutf8 -ww -rCHECKSTYLE=10 -z "$page" 2>&1) || fail "groff failed"
[ -z "$warnings" ] || fail "groff warns about $page:"$'\n'"$warnings"

# The page as a reader sees it: plain text, no hyphenation, no overstriking.
text=$(groff -t -man -Tutf8 -rHY=0 -P-cbou "$page")

mentions() { grep -q -- "$1\([^A-Za-z0-9-]\|$\)" <<<"$text"; }
long_options() { grep -o -- '--[A-Za-z][A-Za-z0-9-]*' | sort -u; }

verbs=$("$dbgauge" --help | sed -n '/^Subcommands:/,/^$/s/^  \([a-z][a-z-]*\) .*/\1/p')
[ -n "$verbs" ] || fail "dbgauge --help lists no verbs"
for option in $("$dbgauge" --help | long_options); do
  mentions "$option" || fail "dbgauge --help has $option, the page does not"
done
for verb in $verbs; do
  mentions "dbgauge $verb" || fail "the page has no synopsis of \"dbgauge $verb\""
  help=$("$dbgauge" "$verb" --help) || fail "dbgauge $verb --help failed"
  for option in $(long_options <<<"$help"); do
    mentions "$option" || fail "dbgauge $verb --help has $option, the page does not"
  done
done
exit $failed
