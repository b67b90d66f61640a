// The V$ views as the client answers them on a database where they are not installed: each
// reference to a view in a statement becomes the view's query in parentheses, under the
// view's name (as the server itself expands a view), computed from the server's own
// statistics views, so that a role in pg_monitor monitors a database on which nothing was
// created. Not a WITH clause: the server never inlines a common table expression that
// calls a volatile function (the statistics functions are), so it would compute every
// row of the view, where the expanded view lets a condition such as STATISTIC# = 2 prune
// the sources that the statement does not need.
//
// The queries are derived from the script that installs the views (embedded in the
// library when it is built), so the views answered here and the installed ones are the
// same text: a view keeps its body; the statistic-names table becomes a VALUES list; each
// value function becomes its returned expression, a scalar subquery that the server runs
// at most once per statement, only when a row needs it; the schema's helper views are
// expanded where they are read. Where the server's statistics views moved between
// releases, a function of the script returns one statement per release range; the client
// takes the one for the server's version, so that no statement it sends names a column
// the server does not have.
#pragma once

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace pgoci {

// The names a statement may read that the client can answer, lower case, in the order
// of their bits in a view set (bit i: kAnsweredViews[i]).
inline constexpr std::array<std::string_view, 7> kAnsweredViews = {
    "v$statname", "v$sysstat", "v$sesstat", "v$process", "v$session", "v$instance", "dual"};
using ViewSet = unsigned;

// The bit of an unquoted identifier as the server folds it ("V$SYSSTAT" -> v$sysstat), or
// 0 when the client does not answer it.
ViewSet answeredViewBit(std::string_view identifier);

// The names of a set joined with commas, as the session's logon asks the server which of
// them resolve.
std::string answeredViewList();

// The newest major version whose statistics views the script knows; a newer server gets
// its statements, and a source whose statement does not parse there fails alone.
inline constexpr int kNewestKnownVersion = 180000;

// The value functions (sources) whose statement does not parse on a server: the name of
// each, with the server's text.
using BrokenSources = std::map<std::string, std::string>;

// The views as the client answers them on one kind of server: derived from the script for
// a server version (server_version_num), with each broken source replaced by an expression
// that fails, when a statement reads it, with the server's text. Made once per major
// version and set of broken sources; lives as long as the process. Thread-safe.
class ViewDerivation;
const ViewDerivation &viewDerivation(int serverVersion, const BrokenSources &broken = {});

// The query of the answered view of a bit, in parentheses, with every object of the schema
// it reads expanded in turn: "(SELECT ...)". Empty for a bit that is no answered view.
const std::string &answeredViewQuery(ViewSet bit, const ViewDerivation &derivation);

// The statement of each source, "SELECT <its expression>", which the client has the
// server parse at logon where the statements were not tested on the server's version.
struct SourceCheck {
    std::string name;
    std::string statement;
};
std::vector<SourceCheck> sourceChecks(const ViewDerivation &derivation);

// The layout mark of the installing script (the schema's comment). An installation whose
// schema carries another mark was made by an older script: the client answers the views
// instead of reading it.
const std::string &installedViewsLayout();

// Whether the text after a table reference, from pos on, gives it an alias (AS name, or a
// name that is no keyword that can follow a table reference).
bool aliasFollows(std::string_view text, size_t pos);

// How the derivation went: empty when every answered view was derived, else what is
// missing or what the script holds that the derivation does not read.
std::string answeredViewsProblem(const ViewDerivation &derivation);

} // namespace pgoci
