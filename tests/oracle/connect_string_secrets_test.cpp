// The connect string as the logon trace writes it: every password hidden, the rest kept.
#include "oracle/connect_string_secrets.h"

#include <gtest/gtest.h>

TEST(OracleTraceMask, PasswordsInConnectStringsAreHidden) {
    const struct {
        const char *given;
        const char *traced;
    } cases[] = {
        {"", ""},
        {"db1:5432/sales", "db1:5432/sales"},
        {"[::1]:5433/sales", "[::1]:5433/sales"},
        // Keyword form: any spacing, quoting and case.
        {"host=db1 password=s3cret dbname=x", "host=db1 password=******** dbname=x"},
        {"host=db1 password = s3cret", "host=db1 password = ********"},
        {"host=db1 password='se cr\\'et x' dbname=x", "host=db1 password=******** dbname=x"},
        {"password=a\\ b host=db1", "password=******** host=db1"},
        {"PassWord=s3cret host=db1", "PassWord=******** host=db1"},
        {"host=db1\tpassword=s3cret\tport=5", "host=db1\tpassword=********\tport=5"},
        {"host=db1 sslpassword=keypass", "host=db1 sslpassword=********"},
        {"host=db1 password=", "host=db1 password="},
        // Words that only contain "password" are not secrets.
        {"host=db1 user=password", "host=db1 user=password"},
        {"host=db1 passwordless=1", "host=db1 passwordless=1"},
        {"host=db1 application_name=mypassword", "host=db1 application_name=mypassword"},
        // URIs: the user part and the parameters.
        {"postgresql://alice:pw@db1:5433/sales", "postgresql://alice:********@db1:5433/sales"},
        {"postgres://alice:p@ss:w@db1/sales", "postgres://alice:********@db1/sales"},
        {"POSTGRESQL://alice:pw@db1", "POSTGRESQL://alice:********@db1"},
        {"postgresql://:pw@db1/sales", "postgresql://:********@db1/sales"},
        {"postgresql://alice@db1/sales", "postgresql://alice@db1/sales"},
        {"postgresql://db1/sales?user=alice&password=pw&sslmode=require",
         "postgresql://db1/sales?user=alice&password=********&sslmode=require"},
        {"postgresql://db1/sales?pass%77ord=pw", "postgresql://db1/sales?pass%77ord=********"},
        {"postgresql://db1/sales?sslpassword=k", "postgresql://db1/sales?sslpassword=********"},
        {"postgresql://alice:pw@db1/sales?password=other",
         "postgresql://alice:********@db1/sales?password=********"},
        // A URI given as a keyword's value.
        {"dbname=postgresql://alice:pw@db1/sales connect_timeout=3",
         "dbname=postgresql://alice:********@db1/sales connect_timeout=3"},
        {"dbname='postgresql://alice:pw@db1/sales?password=x' port=5",
         "dbname='postgresql://alice:********@db1/sales?password=********' port=5"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MaskConnectStringSecrets(c.given), c.traced) << c.given;
}
