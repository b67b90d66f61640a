// The in-process sampling helpers: a monitor initialised on the static core, the monitor
// role's logon string and the recorder of samples.
#include "tests/monitor/sampling/core_session.h"

#include "monitor/module.h"
#include "tests/pgoci/test_support.h"

#include <gtest/gtest.h>

#include <chrono>

namespace sampling_test {

std::string LogonText(const std::string &server, const std::string &user,
                      const std::string &password) {
    std::string text;
    // Each value is written as key, its byte length, a space, the value and a space; server "db"
    // gives "srvname=2 db ", and each empty extra gives "LogonExtra1=0  ".
    for (auto [key, value] : {std::pair<const char *, std::string>{"srvname=", server},
                              {"usrname=", user}, {"passwd=", password}, {"LogonExtra1=", ""},
                              {"LogonExtra2=", ""}, {"LogonExtra3=", ""}})
        text += key + std::to_string(value.size()) + " " + value + " ";
    return text;
}

CoreMonitor::CoreMonitor(int samplingRateSeconds) {
    int flag = 0;
    char error[1024] = "";
    // Only a zero return counts as success; the error buffer holds the reason the expectation
    // prints.
    ok_ = InitMonitor(0, 0, nullptr, 0, &flag, error, sizeof error) == 0;
    EXPECT_TRUE(ok_) << error;
    TheModule().config.setSamplingRate(samplingRateSeconds);
}

CoreMonitor::~CoreMonitor() { TerminateMonitor(); }

std::string MonitorLogon() {
    const auto *s = pgoci_test::server();
    return LogonText(s->connect, s->monitorUser, s->monitorPassword);
}

std::string LogonWithPassword(const std::string &password) {
    const auto *s = pgoci_test::server();
    return LogonText(s->connect, s->monitorUser, password);
}

void Recorder::OnValue(ValueRecord record, const char *errorText, uintptr_t context) {
    // The context is the address that context() hands out, so the recorder must outlive the
    // measurement.
    auto *self = reinterpret_cast<Recorder *>(context);
    std::lock_guard guard(self->mutex_);
    // A null error text marks a sample without error; an empty but non-null text still counts as
    // failed.
    self->reports_.push_back({record, errorText ? errorText : "", errorText != nullptr, context});
    self->changed_.notify_all();
}

std::vector<Report> Recorder::Reports() {
    std::lock_guard guard(mutex_);
    return reports_;
}

bool Recorder::AwaitCount(size_t count) {
    std::unique_lock guard(mutex_);
    // The predicate also counts reports that came before the call, and false means the count was
    // still short after the wait.
    return changed_.wait_for(guard, std::chrono::seconds(30),
                             [&] { return reports_.size() >= count; });
}

} // namespace sampling_test
