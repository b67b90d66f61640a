// Statements kept per session: prepared on the server the first time, executed by name
// after, bounded with the least recently used dropped, cleared with the connection; and
// obatch, which runs a list of single-value queries in one pipeline. Whatever the client
// keeps, every statement must come back exactly as it would without it.
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "test_support.h"

using namespace pgoci_test;

namespace {

class Statements : public ::testing::Test {
protected:
    void SetUp() override {
        s = server();
        if (!s) GTEST_SKIP() << "DBGAUGE_TEST_PG is not set";
        adminExecute("DROP TABLE IF EXISTS public.pgoci_kept");
        adminExecute("CREATE TABLE public.pgoci_kept (v int)");
        adminExecute("INSERT INTO public.pgoci_kept VALUES (7)");
        adminExecute("GRANT SELECT, INSERT, UPDATE ON public.pgoci_kept TO " + s->monitorUser);
    }
    const Server *s = nullptr;
};

// Everything a caller can see of one statement run as the monitor runs it.
struct Seen {
    int rc = 0;
    std::string value;
    int16_t indicator = 0;
    uint32_t rows = 0;
    uint16_t errorOffset = 0;
    std::string error;

    bool operator==(const Seen &o) const {
        return rc == o.rc && value == o.value && indicator == o.indicator && rows == o.rows &&
               errorOffset == o.errorOffset && error == o.error;
    }
};

std::ostream &operator<<(std::ostream &out, const Seen &seen) {
    return out << "rc=" << seen.rc << " value='" << seen.value << "' indicator=" << seen.indicator
               << " rows=" << seen.rows << " offset=" << seen.errorOffset << " error='"
               << seen.error << "'";
}

Seen runOne(Logon &logon, const std::string &statement, int valueSize = 30) {
    Seen seen;
    std::vector<char> value(static_cast<size_t>(valueSize), '\0');
    std::strcpy(value.data(), "2.2");
    OciDataArea cursor{};
    oopen(&cursor, &logon.lda, nullptr, -1, -1, nullptr, -1);
    oparse(&cursor, statement.c_str(), -1, 1, 1);
    odefin(&cursor, 1, value.data(), valueSize, OCI_EXT_STRING, 0, &seen.indicator, nullptr, -1,
           -1, nullptr, nullptr);
    oexfet(&cursor, 1, 0, 0);
    seen.rc = cursor.rc;
    seen.rows = cursor.rowsProcessed;
    seen.errorOffset = cursor.parseErrorOffset;
    oclose(&cursor);
    seen.value = value.data();
    if (seen.rc) seen.error = logon.errorText(seen.rc);
    return seen;
}

// The statements run as one obatch (with a null statement at the end, which must fail
// with 1009), as runOne would see each of them, without rows and error offset, which
// obatch does not report.
std::vector<Seen> runBatch(Logon &logon, const std::vector<std::string> &statements) {
    std::vector<OciBatchStatement> batch(statements.size() + 1);
    std::vector<std::vector<char>> values, errors;
    for (size_t i = 0; i < batch.size(); ++i) {
        values.emplace_back(30, '\0');
        errors.emplace_back(1024, '\0');
        std::strcpy(values.back().data(), "2.2");
        batch[i] = OciBatchStatement{i < statements.size() ? statements[i].c_str() : nullptr,
                                     values.back().data(), 30, 0, 0xFFFF,
                                     errors.back().data(), 1024, nullptr, nullptr};
    }
    EXPECT_EQ(obatch(&logon.lda, batch.data(), static_cast<int>(batch.size())), 0);
    EXPECT_EQ(batch.back().rc, 1009) << "a null statement";
    std::vector<Seen> seen(statements.size());
    for (size_t i = 0; i < statements.size(); ++i) {
        seen[i].rc = batch[i].rc;
        seen[i].value = values[i].data();
        seen[i].indicator = batch[i].indicator;
        if (seen[i].rc) seen[i].error = errors[i].data();
    }
    return seen;
}

const std::string kListPrepared =
    "SELECT string_agg(statement, '|' ORDER BY statement) FROM pg_prepared_statements";

// The texts of the statements prepared on the session, as the server lists them.
std::string preparedTexts(Logon &logon) {
    std::string texts;
    EXPECT_EQ(fetchText(logon, kListPrepared, &texts, nullptr), 0);
    return texts;
}

// Each statement's turn comes when the answer of the one before it has arrived: the turn
// of a statement behind a slow one comes after the slow one ran, in statement order.
TEST_F(Statements, ABatchStatementsTurnComesWhenTheOneBeforeIsAnswered) {
    Logon logon(s->monitorUser, s->monitorPassword, s->connect);
    ASSERT_EQ(logon.rc, 0);
    using Clock = std::chrono::steady_clock;
    struct Turn {
        std::vector<std::pair<int, Clock::time_point>> *seen;
        int index;
    };
    std::vector<std::pair<int, Clock::time_point>> seen;
    const char *texts[] = {"SELECT 1", "SELECT 2 FROM pg_sleep(0.5)", "SELECT 3"};
    char values[3][16] = {};
    Turn turns[3];
    OciBatchStatement batch[3];
    for (int i = 0; i < 3; ++i) {
        turns[i] = Turn{&seen, i};
        batch[i] = OciBatchStatement{texts[i], values[i], 16, 0, 0, nullptr, 0,
                                     [](void *context) {
                                         auto *turn = static_cast<Turn *>(context);
                                         turn->seen->emplace_back(turn->index, Clock::now());
                                     },
                                     &turns[i]};
    }
    const auto started = Clock::now();
    ASSERT_EQ(obatch(&logon.lda, batch, 3), 0);
    ASSERT_EQ(seen.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(seen[i].first, i);
        EXPECT_EQ(batch[i].rc, 0) << i;
    }
    EXPECT_LT(seen[0].second - started, std::chrono::milliseconds(400)) << "before the sleep";
    EXPECT_GE(seen[2].second - seen[1].second, std::chrono::milliseconds(450))
        << "the third statement's turn came before the second was answered";
    EXPECT_STREQ(values[2], "3");
}

} // namespace

// Statements that succeed, fail at parse, fail at run time, return nothing, NULL or a cut
// value, change data or run in a transaction block: each one run twice (prepared, then by
// name) sees exactly what it sees on a session that keeps nothing.
TEST_F(Statements, PreparedStatementsSeeWhatUnpreparedOnesSee) {
    const std::string longText(40, 'x');
    const std::vector<std::string> statements = {
        "SELECT v FROM pgoci_kept",
        "SELECT VALUE FROM V$SYSSTAT WHERE STATISTIC# = 56",
        "SELECT NVL(NULL, 12.5) FROM DUAL",
        "SELECT NAME FROM V$STATNAME WHERE STATISTIC# = = 1",
        "SELECT v FROM pgoci_missing",
        "SELECT v / 0 FROM pgoci_kept",
        "SELECT v FROM pgoci_kept WHERE v < 0",
        "SELECT NULL::int",
        "SELECT '" + longText + "'",
        "UPDATE pgoci_kept SET v = v",
        "BEGIN",
        "SELECT v FROM pgoci_kept",
        "ROLLBACK",
        "SELECT 1; SELECT 2",
        "",
        "SELECT 'STATISTIC# = ' || STATISTIC# FROM V$STATNAME WHERE STATISTIC# = 3",
    };
    Logon kept(s->monitorUser, s->monitorPassword, s->connect);
    ASSERT_EQ(kept.rc, 0);
    ScopedEnv none("PGOCI_STATEMENT_CACHE", "0");
    Logon plain(s->monitorUser, s->monitorPassword, s->connect);
    ASSERT_EQ(plain.rc, 0);
    for (int round = 0; round < 2; ++round)
        for (const std::string &statement : statements)
            EXPECT_EQ(runOne(kept, statement), runOne(plain, statement))
                << "round " << round << ": " << statement;
    auto count = [](Logon &logon, const std::string &condition) {
        int32_t n = -1;
        EXPECT_EQ(fetchInt(logon, "SELECT count(*) FROM pg_prepared_statements WHERE " + condition,
                           &n, nullptr),
                  0);
        return n;
    };
    EXPECT_EQ(count(plain, "true"), 0) << "a session that keeps nothing prepares nothing";
    EXPECT_EQ(count(kept, "statement = 'SELECT v FROM pgoci_kept'"), 1);
    EXPECT_EQ(count(kept, "strpos(statement, 'pgoci_' || 'missing') > 0"), 0)
        << "a failed parse is not kept";
}

// At most PGOCI_STATEMENT_CACHE statements stay prepared; the least recently used one is
// dropped, and deallocated on the server with the next exchange.
TEST_F(Statements, TheLeastRecentlyUsedStatementIsDropped) {
    ScopedEnv three("PGOCI_STATEMENT_CACHE", "3");
    Logon logon(s->monitorUser, s->monitorPassword, s->connect);
    ASSERT_EQ(logon.rc, 0);
    const std::string &list = kListPrepared;
    int32_t value = 0;
    ASSERT_EQ(fetchInt(logon, "SELECT 1", &value, nullptr), 0);
    ASSERT_EQ(fetchInt(logon, "SELECT 2", &value, nullptr), 0);
    ASSERT_EQ(fetchInt(logon, "SELECT 1", &value, nullptr), 0); // now 2 is the oldest
    ASSERT_EQ(fetchInt(logon, "SELECT 3", &value, nullptr), 0);
    // Preparing the list drops "SELECT 2", still on the server while the list runs.
    EXPECT_EQ(preparedTexts(logon), "SELECT 1|SELECT 2|SELECT 3|" + list);
    EXPECT_EQ(preparedTexts(logon), "SELECT 1|SELECT 3|" + list);
    ASSERT_EQ(fetchInt(logon, "SELECT 2", &value, nullptr), 0); // drops "SELECT 1"
    EXPECT_EQ(value, 2);
    EXPECT_EQ(preparedTexts(logon), "SELECT 2|SELECT 3|" + list);
}

TEST_F(Statements, ANewConnectionStartsWithNothingPrepared) {
    Logon logon(s->monitorUser, s->monitorPassword, s->connect);
    ASSERT_EQ(logon.rc, 0);
    int32_t value = 0;
    ASSERT_EQ(fetchInt(logon, "SELECT v FROM pgoci_kept", &value, nullptr), 0);
    adminExecute("SELECT pg_terminate_backend(" + std::to_string(backendPid(logon)) + ")");
    EXPECT_EQ(fetchInt(logon, "SELECT v FROM pgoci_kept", &value, nullptr), 3113);
    value = 0;
    EXPECT_EQ(fetchInt(logon, "SELECT v FROM pgoci_kept", &value, nullptr), 0)
        << logon.errorText(3113);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(preparedTexts(logon), kListPrepared + "|SELECT v FROM pgoci_kept");
}

// The server's prepared statement goes stale when the caller deallocates it or when what
// it reads changes type; the client prepares it again and the statement just works.
TEST_F(Statements, AStalePreparedStatementIsPreparedAgain) {
    Logon logon(s->monitorUser, s->monitorPassword, s->connect);
    ASSERT_EQ(logon.rc, 0);
    Logon owner(s->adminUser, s->adminPassword, s->connect);
    ASSERT_EQ(owner.rc, 0);
    EXPECT_EQ(runOne(logon, "SELECT v FROM pgoci_kept").value, "7");
    adminExecute("ALTER TABLE public.pgoci_kept ALTER COLUMN v TYPE text");
    adminExecute("UPDATE public.pgoci_kept SET v = 'seven'");
    Seen seen = runOne(logon, "SELECT v FROM pgoci_kept");
    EXPECT_EQ(seen.rc, 0) << seen;
    EXPECT_EQ(seen.value, "seven");
    EXPECT_EQ(execute(logon, "DEALLOCATE ALL"), 0);
    seen = runOne(logon, "SELECT v FROM pgoci_kept");
    EXPECT_EQ(seen.rc, 0) << seen;
    EXPECT_EQ(seen.value, "seven");
}

// obatch gives each statement what it gets alone: value, indicator, rc and error text,
// also across a connection that one of them ends.
TEST_F(Statements, ABatchGivesEachStatementWhatItGetsAlone) {
    adminExecute("CREATE OR REPLACE FUNCTION public.pgoci_end_session() RETURNS int "
                 "LANGUAGE sql AS 'SELECT pg_terminate_backend(pg_backend_pid())::int'");
    const std::vector<std::string> statements = {
        "SELECT v FROM pgoci_kept",
        "SELECT v FROM pgoci_missing",
        "SELECT v / 0 FROM pgoci_kept",
        "SELECT VALUE FROM V$SYSSTAT WHERE STATISTIC# = 9999",
        "SELECT NULL::int",
        "SELECT '" + std::string(40, 'y') + "'",
        "SELECT v FROM pgoci_kept",
        "SELECT public.pgoci_end_session()",
        "SELECT 3 FROM DUAL",
        "SELEC 1",
        "UPDATE pgoci_kept SET v = v",
    };
    std::vector<Seen> alone;
    {
        Logon logon(s->monitorUser, s->monitorPassword, s->connect);
        ASSERT_EQ(logon.rc, 0);
        for (const std::string &statement : statements) {
            Seen seen = runOne(logon, statement);
            seen.rows = 0; // obatch does not report rows
            seen.errorOffset = 0;
            alone.push_back(seen);
        }
    }
    Logon logon(s->monitorUser, s->monitorPassword, s->connect);
    ASSERT_EQ(logon.rc, 0);
    for (int round = 0; round < 2; ++round) {
        const std::vector<Seen> batched = runBatch(logon, statements);
        for (size_t i = 0; i < statements.size(); ++i)
            EXPECT_EQ(batched[i], alone[i]) << "round " << round << ": " << statements[i];
    }
    EXPECT_EQ(alone[7].rc, 3113) << alone[7];
    EXPECT_EQ(alone[8].value, "3") << "the statement after a lost connection reconnects";
    adminExecute("DROP FUNCTION public.pgoci_end_session()");
}

// A statement without a result set (nothing but blanks, a comment or ";", SET, an INSERT
// or UPDATE) has no row to fetch: asked for one, it fails with 1002 and leaves the value
// buffer as it was, alone and in a batch, prepared or not. A query without rows still
// gives 1403.
TEST_F(Statements, FetchingFromAStatementWithoutRowsFails) {
    const std::vector<std::string> statements = {
        "", " ", ";", "-- c", "/* c */", "SET application_name = x",
        "INSERT INTO pgoci_kept VALUES (8)", "UPDATE pgoci_kept SET v = v",
    };
    for (const char *cache : {"0", "16"}) {
        ScopedEnv kept("PGOCI_STATEMENT_CACHE", cache);
        Logon logon(s->monitorUser, s->monitorPassword, s->connect);
        ASSERT_EQ(logon.rc, 0);
        for (int round = 0; round < 2; ++round) {
            const std::vector<Seen> batched = runBatch(logon, statements);
            for (size_t i = 0; i < statements.size(); ++i) {
                const Seen alone = runOne(logon, statements[i]);
                EXPECT_EQ(alone.rc, 1002) << "'" << statements[i] << "' " << alone;
                EXPECT_EQ(alone.value, "2.2") << "'" << statements[i] << "'";
                EXPECT_EQ(alone.error, "ORA-01002: fetch out of sequence: the statement "
                                       "returns no rows to fetch")
                    << "'" << statements[i] << "'";
                Seen expected = alone;
                expected.rows = 0;
                EXPECT_EQ(batched[i], expected)
                    << "cache " << cache << ": '" << statements[i] << "'";
            }
        }
        EXPECT_EQ(runOne(logon, "SELECT 1 WHERE false").rc, 1403);
        // Run without asking for rows, they still succeed.
        EXPECT_EQ(execute(logon, "SET application_name = y"), 0);
    }
}

// A batch longer than the session keeps, sent as one pipeline: every value comes back in
// its place.
TEST_F(Statements, ALongBatchComesBackInOrder) {
    Logon logon(s->monitorUser, s->monitorPassword, s->connect);
    ASSERT_EQ(logon.rc, 0);
    constexpr int kCount = 3000;
    std::vector<std::string> texts;
    std::vector<OciBatchStatement> batch(kCount);
    std::vector<std::vector<char>> values(kCount, std::vector<char>(16, '\0'));
    for (int i = 0; i < kCount; ++i) texts.push_back("SELECT " + std::to_string(i) + " + v FROM pgoci_kept");
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < kCount; ++i)
            batch[i] = OciBatchStatement{texts[i].c_str(), values[i].data(), 16, 0, 0, nullptr, 0,
                                         nullptr, nullptr};
        ASSERT_EQ(obatch(&logon.lda, batch.data(), kCount), 0);
        for (int i = 0; i < kCount; ++i) {
            ASSERT_EQ(batch[i].rc, 0) << i;
            ASSERT_EQ(std::string(values[i].data()), std::to_string(i + 7)) << i;
        }
    }
    int32_t kept = 0;
    EXPECT_EQ(fetchInt(logon, "SELECT count(*) FROM pg_prepared_statements", &kept, nullptr), 0);
    EXPECT_LE(kept, 1025);
    OciDataArea notLoggedOn{};
    EXPECT_EQ(obatch(&notLoggedOn, batch.data(), 1), 1012);
    EXPECT_EQ(obatch(nullptr, batch.data(), 1), 1009);
    EXPECT_EQ(obatch(&logon.lda, nullptr, 1), 1009);
    EXPECT_EQ(obatch(&logon.lda, nullptr, 0), 0);
}
