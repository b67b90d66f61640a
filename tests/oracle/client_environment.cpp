#include "tests/oracle/client_environment.h"

#include "oracle/client_binding.h"
#include "platform/catalogue.h"
#include "support/message_text.h"
#include "tests/pgoci/server_env.h"

#include <gtest/gtest.h>

namespace oracle_test {

const MonitorLogon *Monitor() {
    static MonitorLogon logon;
    const pgoci_test::Server *s = pgoci_test::server();
    if (s == nullptr)
        return nullptr;
    logon = {s->connect, s->monitorUser, s->monitorPassword};
    return &logon;
}

namespace {

class ClientEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        BuildMessageResourcePath(path_);
        MsgHandlerInitFunction();
        ASSERT_EQ(AddResourceFile(path_), 0) << path_;
        std::string error;
        ASSERT_EQ(LoadOracleDll(error), 0) << error;
        InitOciOnce();
    }
    void TearDown() override {
        UnloadOracleDll();
        RemoveResourceFile(path_);
        MsgHandlerDestroyFunction();
    }

private:
    char path_[kResourcePathSize] = "";
};

} // namespace

} // namespace oracle_test

int main(int argc, char **argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new oracle_test::ClientEnvironment);
    return RUN_ALL_TESTS();
}
