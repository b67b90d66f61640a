// The V$ views as the client answers them on a database where they are not installed: each
// view a statement reads becomes a common table expression placed before the statement,
// computed from the server's own statistics views, so that a role in pg_monitor monitors
// a database on which nothing was created.
//
// The definitions are derived from the script that installs the views (embedded in the
// library when it is built), so the views answered here and the installed ones are the
// same text: a view keeps its body; the statistic-names table becomes a VALUES list; each
// value function becomes its returned expression, a scalar subquery that the server runs
// at most once per statement, only when a row needs it; the schema's helper views become
// expressions of their own under a prefixed name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pgoci {

// The names a statement may read that the client can answer, lower case, in the order
// of their bits in a view set (bit i: kAnsweredViews[i]).
extern const std::vector<std::string_view> kAnsweredViews;
using ViewSet = unsigned;

// The bit of an unquoted identifier as the server folds it ("V$SYSSTAT" -> v$sysstat), or
// 0 when the client does not answer it.
ViewSet answeredViewBit(std::string_view identifier);

// The names of a set joined with commas, as the session's logon asks the server which of
// them resolve.
std::string answeredViewList();

// The expressions that define the views of a set and what they read, separated by commas,
// without the WITH keyword: 'v$sysstat AS NOT MATERIALIZED (...)'. Empty for an empty set.
// Thread-safe; the derivation from the script runs once per process.
std::string answeredViewDefinitions(ViewSet views);

// How the derivation went: empty when every answered view was derived, else what is
// missing or what the script holds that the derivation does not read.
std::string answeredViewsProblem();

} // namespace pgoci
