// The logon options as a person types them: what the monitor is given as its server
// field, and a password typed after -W, which is refused without being repeated.
#include "tools/logon/logon_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

LogonOptions Parsed(std::vector<std::string> args) {
    CLI::App app;
    SetHelpFlags(app);
    LogonOptions logon;
    AddLogonOptions(app, logon);
    std::vector<const char *> argv = {"verb"};
    for (const std::string &arg : args)
        argv.push_back(arg.c_str());
    app.parse(static_cast<int>(argv.size()), argv.data());
    return logon;
}

TEST(LogonOptions, OptionsReplaceThePartsOfTheServer) {
    struct Case {
        std::vector<std::string> args;
        std::string server, database;
    };
    const Case cases[] = {
        {{"--server", "db1:5433/sales"}, "db1:5433/sales", "sales"},
        {{"-h", "db2"}, "host='db2'", ""},
        {{"-h", "db2", "-p", "6000", "-d", "stock"}, "host='db2' port='6000' dbname='stock'",
         "stock"},
        {{"--server", "db1:5433/sales", "-p", "6000"},
         "host='db1' port='5433' dbname='sales' port='6000'", "sales"},
        {{"--server", "[::1]:5433", "-d", "x"}, "host='::1' port='5433' dbname='x'", "x"},
        {{"--server", "host=db1 dbname=a", "-d", "it's\\b"},
         "host=db1 dbname=a dbname='it\\'s\\\\b'", "it's\\b"},
        {{"--server", "postgresql://u@db1/a", "-h", "db 2", "-d", "b&c"},
         "postgresql://u@db1/a?host=db%202&dbname=b%26c", "b&c"},
        {{"--server", "postgres://db1/a?sslmode=require", "-p", "7"},
         "postgres://db1/a?sslmode=require&port=7", ""},
        {{"-U", "ann", "--server", "postgresql://db1"}, "postgresql://db1", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const LogonOptions logon = Parsed(c.args);
        EXPECT_EQ(ServerField(logon), c.server);
        EXPECT_EQ(DatabaseOf(logon), c.database);
    }
    EXPECT_EQ(Parsed({"-U", "ann"}).user, "ann");
    EXPECT_EQ(Parsed({"--user", "bob"}).user, "bob");
    EXPECT_EQ(Parsed({"--username=cy"}).user, "cy");
}

TEST(LogonOptions, MistypedOptionsAreParseErrors) {
    for (const std::vector<std::string> &args :
         std::vector<std::vector<std::string>>{{"-p", "0"}, {"-p", "65536"}, {"-p", "x"},
                                               {"-w", "-W"}, {"-h"}}) {
        SCOPED_TRACE(testing::PrintToString(args));
        EXPECT_THROW(Parsed(args), CLI::ParseError);
    }
}

TEST(LogonOptions, APasswordOnTheCommandLineIsRefusedWithoutRepeatingIt) {
    const std::string secret = "s3cret";
    struct Case {
        std::vector<std::string> args;
        bool refused;
    };
    const Case cases[] = {
        {{"browse", "--password", secret}, true},
        {{"browse", "--password=" + secret}, true},
        {{"browse", "--password="}, true},
        {{"browse", "-W", secret}, true},
        {{"browse", "-W" + secret}, true},
        {{"browse", "-W"}, false},
        {{"browse", "-W", "-U", "u"}, false},
        {{"browse", "--password", "--server", "h"}, false},
        {{"browse", "-w"}, false},
        {{"prepare", "--", "-W", "file"}, false},
        // A password inside --server is on the command line too.
        {{"watch", "--server", "host=db1 password=" + secret}, true},
        {{"watch", "--server=host=db1 sslpassword=" + secret}, true},
        {{"watch", "--server", "postgresql://u:" + secret + "@db1/x"}, true},
        {{"watch", "--server", "postgresql://db1/x?p%61ssword=" + secret}, true},
        {{"watch", "--server", "host=db1 passwordless=x"}, false},
        {{"watch", "--server", "postgresql://u@db1/x"}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        std::vector<const char *> argv = {"dbgauge"};
        for (const std::string &arg : c.args)
            argv.push_back(arg.c_str());
        const auto misuse = PasswordValueMisuse(static_cast<int>(argv.size()), argv.data());
        ASSERT_EQ(misuse.has_value(), c.refused);
        if (misuse) {
            EXPECT_EQ(misuse->find(secret), std::string::npos) << *misuse;
            for (const char *way : {"DBGAUGE_PASSWORD", "PGPASSWORD", "pgpass"})
                EXPECT_NE(misuse->find(way), std::string::npos) << way;
        }
    }
}

TEST(LogonOptions, ServerForDisplayHidesEveryPassword) {
    const struct {
        std::string server, shown;
    } cases[] = {
        {"127.0.0.1:5432/db", "127.0.0.1:5432/db"},
        {"postgresql://mon:S3cret@db1:5433/sales", "postgresql://mon:********@db1:5433/sales"},
        {"postgresql://mon:p@ss@db1/sales", "postgresql://mon:********@db1/sales"},
        {"postgresql://mon@db1/sales?password=S3cret&sslmode=require",
         "postgresql://mon@db1/sales?password=********&sslmode=require"},
        {"host=db1 password=S3cret dbname=sales", "host=db1 password=******** dbname=sales"},
        {"host=db1 password = 'S3 c\\'ret' port=5", "host=db1 password = ******** port=5"},
        {"host=db1 passwordless=x", "host=db1 passwordless=x"},
        // What the client reads as a password, however it is spelt.
        {"host=db1 sslpassword=S3cret", "host=db1 sslpassword=********"},
        {"postgresql://db1/sales?p%61ssword=S3cret", "postgresql://db1/sales?p%61ssword=********"},
        {"password=S3cret host=db1 application_name=http://x",
         "password=******** host=db1 application_name=http://x"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.server);
        EXPECT_EQ(ServerForDisplay(c.server), c.shown);
        EXPECT_EQ(ServerForDisplay(c.server).find("S3"), std::string::npos);
    }
}

// The command line a report shows: every password hidden wherever it was given, and each
// argument quoted for a shell where it needs it (the stars of a hidden password too).
TEST(ShownCommandLine, HidesEveryPasswordAndQuotesForAShell) {
    struct Case {
        std::vector<std::string> args;
        std::string shown;
    };
    const Case cases[] = {
        {{"watch", "--server", "db1:5432/shop", "-U", "monitor", "--duration", "30s"},
         "dbgauge watch --server db1:5432/shop -U monitor --duration 30s"},
        {{"watch", "--server", "host=db1 password=s3cret dbname=shop"},
         "dbgauge watch --server 'host=db1 password=******** dbname=shop'"},
        {{"watch", "--server=postgresql://monitor:s3cret@db1/shop"},
         "dbgauge watch '--server=postgresql://monitor:********@db1/shop'"},
        {{"watch", "-d", "postgres://u:s3cret@db1/shop?sslmode=require"},
         "dbgauge watch -d 'postgres://u:********@db1/shop?sslmode=require'"},
        {{"watch", "--password=s3cret"}, "dbgauge watch '--password=********'"},
        {{"watch", "-Ws3cret"}, "dbgauge watch '-W********'"},
        {{"watch", "-W", "s3cret", "--plain"}, "dbgauge watch -W '********' --plain"},
        {{"watch", "--password", "--plain"}, "dbgauge watch --password --plain"},
        {{"watch", "--measure", "it's=1SELECT 1"}, "dbgauge watch --measure 'it'\\''s=1SELECT 1'"},
        {{"watch", "--pick", "V$SYSSTAT/user commits/1/shop"},
         "dbgauge watch --pick 'V$SYSSTAT/user commits/1/shop'"},
    };
    for (const Case &c : cases) {
        std::vector<const char *> argv = {"/usr/bin/dbgauge"};
        for (const std::string &arg : c.args)
            argv.push_back(arg.c_str());
        const std::string shown = ShownCommandLine(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(shown.find("s3cret"), std::string::npos) << shown;
    }
}

} // namespace
