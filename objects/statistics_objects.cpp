/*
 * Loads the lists and builds the statements of the V$SYSSTAT and V$SESSTAT objects. Each loader
 * first asks for a row count and sizes fixed-width column arrays to it. It then binds them to a
 * cursor, reads every row in one array fetch through FetchRows, and turns the fixed-width fields
 * into strings. A null connection, a negative count or a failed fetch gives nothing, and a zero
 * count gives an empty list. Statistic names and numbers are kept as parallel lists, so a
 * counter's position gives the statistic number used in its statement.
 */
#include "objects/statistics_objects.h"

#include "oracle/client_binding.h"
#include "oracle/cursor.h"
#include "oracle/oracle_connection.h"
#include "oracle/queries.h"
#include "support/trace.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

constexpr size_t kInstanceNameBuffer = 512;
constexpr int kDatabaseNameWidth = 16;
constexpr int kUserWidth = 32;
constexpr int kTerminalWidth = 16;
constexpr int kProgramWidth = 64;

// Shared by the count query and the row query for sessions, so both see the same set of rows.
const char *const kSessionFilter = "FROM V$SESSION WHERE (paddr in (select addr from v$process))";

// Outcomes of an array fetch that still delivered its rows: fewer rows than asked for, a
// NULL without an indicator, a value cut to its column's width.
constexpr uint16_t kNullFetched = 1405;
constexpr uint16_t kTruncated = 1406;

// Runs the parsed statement of cursor for up to rows rows in one array fetch, traces the
// outcome and returns how many rows were delivered (never more than rows), or nothing
// when the fetch failed.
std::optional<size_t> FetchRows(Cursor &cursor, const char *statement, int rows) {
    const int rc = gFuncs.my_oexfet(cursor.area(), static_cast<unsigned>(rows), 0, 0);
    TracePrint("fetch query=%s rc=%ld\n", statement, static_cast<long>(rc));
    // The outcome is read from the cursor, not from the call's return value, which is only traced.
    const uint16_t outcome = cursor.rc();
    if (outcome != 0 && outcome != OCI_RC_NO_ROW && outcome != kNullFetched &&
        outcome != kTruncated)
        return std::nullopt;
    // The minimum keeps callers inside arrays sized for rows, even when the cursor reports more
    // processed rows.
    return std::min<size_t>(cursor.rowsProcessed(), static_cast<size_t>(rows));
}

// A fixed-width text of an array fetch, read only up to its width.
std::string FieldText(const char *field, size_t width) {
    // A field that fills its whole width may hold no NUL, so strnlen stops at the width instead of
    // running into the next row.
    return std::string(field, strnlen(field, width));
}

} // namespace

// Takes the text before the first "/" when it is an optional "-" followed by 1 to 10 digits.
// "12/x" gives "12" and "-5/x" gives "-5", while "abc/x", "-/x" or a text without "/" all give
// "-1".
std::string SessionIdText(const std::string &instance) {
    const size_t slash = instance.find('/');
    if (slash == std::string::npos)
        return "-1";
    const std::string sid = instance.substr(0, slash);
    const size_t digitsStart = !sid.empty() && sid[0] == '-' ? 1 : 0;
    const size_t digits = sid.size() - digitsStart;
    if (digits < 1 || digits > 10)
        return "-1";
    for (size_t i = digitsStart; i < sid.size(); ++i) {
        if (sid[i] < '0' || sid[i] > '9')
            return "-1";
    }
    return sid;
}

std::optional<StatisticNames> LoadStatisticNames(OracleConnection *connection) {
    StatisticNames loaded;
    if (connection == nullptr)
        return std::nullopt;
    // A negative count is taken as a failed query. Zero is a successful load of an empty list.
    const int n = SingleIntQuery(*connection, "SELECT COUNT(*) FROM V$STATNAME");
    if (n < 0)
        return std::nullopt;
    if (n == 0)
        return loaded;
    // The widest name plus one byte for its terminator, and at least 1 for a null name. It is the
    // width of each row's slot in nameArray.
    const int w =
        SingleIntQuery(*connection, "SELECT MAX(NVL(LENGTH(NAME) + 1, 1)) FROM V$STATNAME");
    if (w < 1)
        return std::nullopt;
    // One fixed-width slot per row: with n = 3 and w = 10 the array holds 30 bytes, and row 2
    // begins at byte 20.
    std::vector<char> nameArray(static_cast<size_t>(n) * static_cast<size_t>(w), '\0');
    std::vector<int16_t> indicators(static_cast<size_t>(n), 0);
    std::vector<uint16_t> lengths(static_cast<size_t>(n), 0);
    std::vector<int32_t> numbers(static_cast<size_t>(n), -1);
    std::vector<int16_t> numberIndicators(static_cast<size_t>(n), 0);
    const char *statement = "SELECT STATISTIC#, NAME FROM V$STATNAME";
    std::optional<size_t> fetched;
    {
        // The cursor's lifetime ends with this block, before the rows are read out of the arrays.
        Cursor cursor(connection->logonArea());
        gFuncs.my_oparse(cursor.area(), statement, -1, 1, 1);
        gFuncs.my_odefin(cursor.area(), 1, numbers.data(), 4, OCI_EXT_INTEGER, 0,
                         numberIndicators.data(), nullptr, -1, -1, nullptr, nullptr);
        gFuncs.my_odefin(cursor.area(), 2, nameArray.data(), w, OCI_EXT_STRING, 0,
                         indicators.data(), nullptr, -1, -1, lengths.data(), nullptr);
        fetched = FetchRows(cursor, statement, n);
    }
    if (!fetched)
        return std::nullopt;
    const size_t rows = *fetched;
    loaded.names.reserve(rows);
    for (size_t i = 0; i < rows; ++i) {
        // A row without a number cannot be measured: its name is left out with it.
        if (numberIndicators[i] != 0 || numbers[i] < 0)
            continue;
        loaded.names.push_back(
            FieldText(&nameArray[i * static_cast<size_t>(w)], static_cast<size_t>(w)));
        loaded.numbers.push_back(static_cast<size_t>(numbers[i]));
    }
    return loaded;
}

std::optional<std::vector<std::string>> LoadDatabaseInstances(OracleConnection *connection) {
    std::vector<std::string> instances;
    if (connection == nullptr)
        return std::nullopt;
    const int n = SingleIntQuery(*connection, "SELECT COUNT(*) FROM V$INSTANCE");
    if (n < 0)
        return std::nullopt;
    if (n == 0)
        return instances;
    const size_t count = static_cast<size_t>(n);
    std::vector<int32_t> numbers(count, 0);
    std::vector<char> names(count * kDatabaseNameWidth, '\0');
    const char *statement =
        "SELECT INSTANCE_NUMBER, NVL(INSTANCE_NAME, '[NULL]') FROM V$INSTANCE";
    std::optional<size_t> rows;
    {
        Cursor cursor(connection->logonArea());
        gFuncs.my_oparse(cursor.area(), statement, -1, 1, 1);
        gFuncs.my_odefin(cursor.area(), 1, numbers.data(), 4, OCI_EXT_INTEGER, 0, nullptr,
                         nullptr, -1, -1, nullptr, nullptr);
        gFuncs.my_odefin(cursor.area(), 2, names.data(), kDatabaseNameWidth, OCI_EXT_STRING, 0,
                         nullptr, nullptr, -1, -1, nullptr, nullptr);
        rows = FetchRows(cursor, statement, n);
    }
    if (!rows)
        return std::nullopt;
    char text[kInstanceNameBuffer];
    for (size_t i = 0; i < *rows; ++i) {
        const std::string name = FieldText(&names[i * kDatabaseNameWidth], kDatabaseNameWidth);
        // Instance number 1 named "db1" gives "1/db1"; a null name shows as "1/[NULL]".
        std::snprintf(text, sizeof text, "%d/%s", numbers[i], name.c_str());
        instances.emplace_back(text);
    }
    return instances;
}

std::optional<std::vector<std::string>> LoadSessionInstances(OracleConnection *connection) {
    std::vector<std::string> instances;
    if (connection == nullptr)
        return std::nullopt;
    const int n =
        SingleIntQuery(*connection, (std::string("SELECT COUNT(*) ") + kSessionFilter).c_str());
    if (n < 0)
        return std::nullopt;
    if (n == 0)
        return instances;
    const size_t count = static_cast<size_t>(n);
    std::vector<int32_t> sids(count, 0);
    std::vector<char> users(count * kUserWidth, '\0');
    std::vector<char> terminals(count * kTerminalWidth, '\0');
    std::vector<char> programs(count * kProgramWidth, '\0');
    const std::string statement =
        std::string("SELECT SID, NVL(USERNAME, '[SYS]'), NVL(TERMINAL, '[SYSTEM]'), "
                    "NVL(PROGRAM, '[NULL]') ") +
        kSessionFilter;
    std::optional<size_t> rows;
    {
        Cursor cursor(connection->logonArea());
        gFuncs.my_oparse(cursor.area(), statement.c_str(), -1, 1, 1);
        gFuncs.my_odefin(cursor.area(), 1, sids.data(), 4, OCI_EXT_INTEGER, 0, nullptr, nullptr,
                         -1, -1, nullptr, nullptr);
        gFuncs.my_odefin(cursor.area(), 2, users.data(), kUserWidth, OCI_EXT_STRING, 0, nullptr,
                         nullptr, -1, -1, nullptr, nullptr);
        gFuncs.my_odefin(cursor.area(), 3, terminals.data(), kTerminalWidth, OCI_EXT_STRING, 0,
                         nullptr, nullptr, -1, -1, nullptr, nullptr);
        gFuncs.my_odefin(cursor.area(), 4, programs.data(), kProgramWidth, OCI_EXT_STRING, 0,
                         nullptr, nullptr, -1, -1, nullptr, nullptr);
        rows = FetchRows(cursor, statement.c_str(), n);
    }
    if (!rows)
        return std::nullopt;
    char text[kInstanceNameBuffer];
    for (size_t i = 0; i < *rows; ++i) {
        const std::string user = FieldText(&users[i * kUserWidth], kUserWidth);
        const std::string terminal = FieldText(&terminals[i * kTerminalWidth], kTerminalWidth);
        const std::string program = FieldText(&programs[i * kProgramWidth], kProgramWidth);
        // SID 23 with no user, terminal or program gives "23/[SYS]/[SYSTEM]/[NULL]". The SID
        // before the first slash is what SessionIdText reads back later.
        std::snprintf(text, sizeof text, "%d/%s/%s/%s", sids[i], user.c_str(), terminal.c_str(),
                      program.c_str());
        instances.emplace_back(text);
    }
    return instances;
}

bool CStatisticsInfo::CanMeasure(const std::string &counter, const std::string &) {
    // Counters() may run the loader. The loaded flag, not an empty list, tells whether that load
    // failed.
    const std::vector<std::string> &counters = Counters();
    if (!countersLoaded())
        return Refuse("The counters of " + name() +
                      " cannot be listed: no database session is in use, or reading V$STATNAME "
                      "failed. Log on with SetLoginInfo, then pick the counter again.");
    // A name not in the list gets the number of counters as its position, so it fails this test.
    if (CounterPosition(counter) >= counters.size())
        return Refuse("\"" + counter + "\" is not a counter of " + name() +
                      " on the database in use: pick one of the names its counter list gives "
                      "(names are compared exactly, case included).");
    return true;
}

void CStatisticsInfo::LoadCounters() {
    // Cleared first so that a failed load leaves no numbers from an earlier list. On success,
    // numbers_ and the counter list come from the same rows in the same order.
    numbers_.clear();
    if (auto loaded = LoadStatisticNames(ConnectionInUse())) {
        numbers_ = std::move(loaded->numbers);
        SetCounters(std::move(loaded->names));
    }
}

size_t CStatisticsInfo::StatisticNumber(const std::string &counter) {
    const size_t position = CounterPosition(counter);
    // The position in the counter list indexes numbers_: if "x" is at position 4 and numbers_[4]
    // is 12, the result is 12. A name that is not found passes its position, the counter count,
    // through unchanged.
    return position < numbers_.size() ? numbers_[position] : position;
}

std::string CVSYSSTATInfo::GetValueQuery(const std::string &counter, const std::string &) {
    char statement[512];
    // The instance plays no part here; statistic 12 gives "SELECT VALUE FROM V$SYSSTAT WHERE
    // STATISTIC# = 12".
    std::snprintf(statement, sizeof statement,
                  "SELECT VALUE FROM V$SYSSTAT WHERE STATISTIC# = %zu", StatisticNumber(counter));
    return statement;
}

void CVSYSSTATInfo::LoadInstances() {
    if (auto instances = LoadDatabaseInstances(ConnectionInUse()))
        SetInstances(std::move(*instances));
}

std::string CVSESSTATInfo::GetValueQuery(const std::string &counter, const std::string &instance) {
    std::string statement = "SELECT VALUE FROM V$SESSTAT WHERE STATISTIC# = ";
    statement += std::to_string(StatisticNumber(counter));
    statement += " AND SID = ";
    // Statistic 12 with instance "23/..." gives "... STATISTIC# = 12 AND SID = 23". An instance
    // without a valid SID gives "SID = -1".
    statement += SessionIdText(instance);
    return statement;
}

bool CVSESSTATInfo::CanMeasure(const std::string &counter, const std::string &instance) {
    // The instance is checked before the counter, so a bad SID is refused without loading the
    // counters. An instance whose SID really is -1 is refused too.
    if (SessionIdText(instance) == "-1")
        return Refuse("\"" + instance + "\" is not a session of V$SESSTAT: an instance name "
                      "begins with the session's SID and a \"/\", as its instance list gives it.");
    return CStatisticsInfo::CanMeasure(counter, instance);
}

void CVSESSTATInfo::LoadInstances() {
    if (auto instances = LoadSessionInstances(ConnectionInUse()))
        SetInstances(std::move(*instances));
}
