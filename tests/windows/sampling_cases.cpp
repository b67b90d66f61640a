// The suite's activation and sampling cases: values and rates reaching a standard-call
// callback from the sampling thread, pulls on the host's thread, deactivation stopping
// the values, and the refusals of activation and deactivation with their texts. The run
// sets DBGAUGE_SAMPLING_RATE=1, so cycles come a second apart.
#include "tests/windows/abi_suite.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <mutex>
#include <thread>

namespace abi {

namespace {

using namespace std::chrono_literals;

// The ceiling for WaitFor, about twenty one-second sampling cycles.
constexpr auto kValueWait = 20s;
// More than two sampling cycles: a value still arriving after it would be a fault.
constexpr auto kQuietWait = 2500ms;
// The statement for statistic 0. Callers prefix the mode character: "1" for values, "2" for rates.
constexpr const char *kStatement = "SELECT VALUE FROM V$SYSSTAT WHERE STATISTIC# = 0";

// What the value callback received, written from the sampling thread.
struct Received {
    // Guards records and errors against the sampling thread. calls is atomic so it can be read
    // without the lock.
    std::mutex mutex;
    std::vector<ValueRecord> records;
    std::vector<std::string> errors;
    std::atomic<int> calls{0};

    size_t Count() {
        std::lock_guard lock(mutex);
        return records.size();
    }
    // Waits until test holds for the records received, at most kValueWait.
    template <typename Test> bool WaitFor(Test test) {
        // Polls every 50 ms. The test runs under the lock, and the sleep happens outside it so the
        // callback can append in between.
        const auto deadline = std::chrono::steady_clock::now() + kValueWait;
        while (std::chrono::steady_clock::now() < deadline) {
            {
                std::lock_guard lock(mutex);
                if (test(records))
                    return true;
            }
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }
};

// Runs on the sampling thread with context pointing at a Received. A non-empty error text is
// stored instead of the record, and an empty text counts as no error. calls counts both kinds.
void DBG_STDCALL OnValue(ValueRecord record, const char *errorText, uintptr_t context) {
    auto *received = reinterpret_cast<Received *>(context);
    std::lock_guard lock(received->mutex);
    ++received->calls;
    if (errorText != nullptr && *errorText != '\0')
        received->errors.emplace_back(errorText);
    else
        received->records.push_back(record);
}

bool Init(const Library &library, Check &check) {
    int flag = 0;
    char text[256] = "";
    return check.Equal(library.initMonitor(0, 0, nullptr, 0, &flag, text, sizeof text), 0,
                       std::string("InitMonitor (") + text + ")");
}

std::string ServerLogon(const Context &context) {
    return LogonString(context.logon.server, context.logon.user, context.logon.password);
}

// Registers OnValue with the address of received. Each caller keeps its Received alive until after
// terminateMonitor.
bool Activate(const Context &context, Check &check, const std::string &valueString,
              const char *name, Received &received) {
    char text[1024] = "";
    const int rc = context.library.activateMeasurement(
        valueString.c_str(), name, ServerLogon(context).c_str(), text, sizeof text, &OnValue,
        reinterpret_cast<uintptr_t>(&received));
    return check.Equal(rc, 0, std::string("ActivateMeasurement (") + text + ")");
}

// A sample time within a day of this machine's clock.
bool Plausible(int32_t seconds) {
    const long long now = static_cast<long long>(std::time(nullptr));
    // Strict bounds of 86400 s on either side: with now at 1000000, 913601 through 1086399 pass.
    return seconds > now - 86400 && seconds < now + 86400;
}

void ValuesArriveAndDeactivationStopsThem(const Context &context, Check &check) {
    const Library &library = context.library;
    if (!Init(library, check))
        return;
    Received received;
    // The mode character "1" asks for plain values.
    const std::string valueString = std::string("1") + kStatement;
    if (Activate(context, check, valueString, "abi value", received)) {
        check.True(received.WaitFor([](const auto &r) { return r.size() >= 2; }),
                   "two values within the wait");
        {
            // Held while reading so the sampling thread cannot append mid-loop.
            std::lock_guard lock(received.mutex);
            check.True(received.errors.empty(),
                       "no error texts" + (received.errors.empty() ? "" : ": " + received.errors[0]));
            for (const ValueRecord &record : received.records) {
                check.Equal(record.kind, 0, "a value's kind");
                check.True(record.u.value >= 0, "a value is not negative");
                check.True(Plausible(record.seconds), "a value's sample time is today's");
                check.True(record.microseconds >= 0 && record.microseconds < 1000000,
                           "a value's microseconds");
            }
        }
        // A pull on this thread while the sampling thread keeps delivering.
        ValueRecord pulled{};
        char error[256] = "untouched";
        check.Equal(library.getNewData(valueString.c_str(), "abi value", &pulled, error,
                                       sizeof error),
                    0, "GetNewData while active");
        check.Equal(pulled.kind, 0, "the pulled record's kind");
        // After a good sample, GetNewData must leave the error buffer unwritten.
        check.Equal(error, "untouched", "GetNewData's error buffer after a good sample");

        char text[256] = "";
        check.Equal(library.deActivateMeasurement(valueString.c_str(), "abi value", text,
                                                  sizeof text),
                    0, "DeActivateMeasurement");
        // A cycle that had started may still deliver; after it, nothing more comes.
        std::this_thread::sleep_for(1200ms);
        // The count is taken only after the grace period, so a late delivery from a cycle already
        // running is excused.
        const int before = received.calls.load();
        std::this_thread::sleep_for(kQuietWait);
        check.Equal(received.calls.load(), before, "callbacks after deactivation");
        // Once inactive, the pull must return 1; a null error buffer of size 0 is passed.
        check.Equal(library.getNewData(valueString.c_str(), "abi value", &pulled, nullptr, 0), 1,
                    "GetNewData once inactive");
    }
    check.Equal(library.terminateMonitor(), 0, "TerminateMonitor");
}

void RatesFromTheSecondSample(const Context &context, Check &check) {
    const Library &library = context.library;
    if (!Init(library, check))
        return;
    Received received;
    // The mode character "2" asks for rates.
    if (Activate(context, check, std::string("2") + kStatement, "abi rate", received)) {
        // Records of kind 0 are skipped; the wait ends at the first record of kind 1.
        const bool rateCame = received.WaitFor([](const auto &records) {
            for (const ValueRecord &record : records)
                if (record.kind == 1)
                    return true;
            return false;
        });
        if (check.True(rateCame, "a rate within the wait")) {
            std::lock_guard lock(received.mutex);
            for (const ValueRecord &record : received.records) {
                if (record.kind != 1)
                    continue;
                check.True(record.rate >= 0, "a rate is not negative");
                // In a rate record, seconds and microseconds give the previous sample and
                // u.current the current one. Both are combined into microseconds, so 100 s 999999
                // µs becomes 100999999, which is below 101 s 0 µs at 101000000.
                const long long previous = record.seconds * 1000000LL + record.microseconds;
                const long long current =
                    record.u.current.seconds * 1000000LL + record.u.current.microseconds;
                check.True(current > previous, "a rate's current sample follows its previous one");
                check.True(Plausible(record.u.current.seconds), "a rate's sample time is today's");
            }
        }
    }
    check.Equal(library.terminateMonitor(), 0, "TerminateMonitor");
}

void RefusalsCarryTheirTexts(const Context &context, Check &check) {
    const Library &library = context.library;
    if (!Init(library, check))
        return;
    char text[1024] = "";
    // Deactivating a measurement never activated must return -1 with exactly catalogue text
    // -95020.
    check.Equal(library.deActivateMeasurement("1SELECT 1", "never activated", text, sizeof text),
                -1, "DeActivateMeasurement of a measurement never activated");
    check.Equal(text, CatalogueText(library, -95020), "its text");

    const std::string wrong = "abi-wrong-password-7";
    const std::string logon = LogonString(context.logon.server, context.logon.user, wrong);
    Received received;
    // Reuses the same buffer, so its text now comes from the refused activation.
    const int rc = library.activateMeasurement((std::string("1") + kStatement).c_str(), "refused",
                                               logon.c_str(), text, sizeof text, &OnValue,
                                               reinterpret_cast<uintptr_t>(&received));
    check.Equal(rc, -1, "ActivateMeasurement with a wrong password");
    const std::string activation = CatalogueText(library, -95019);
    // Compares only up to "%1", which stands for the part that varies.
    check.Equal(std::string(text).substr(0, activation.find("%1")),
                activation.substr(0, activation.find("%1")), "the start of its text");
    check.Lacks(text, wrong, "its text and the password");
    // Terminated before calls is read, so no sampling can remain that might still invoke the
    // callback.
    check.Equal(library.terminateMonitor(), 0, "TerminateMonitor");
    check.Equal(received.calls.load(), 0, "callbacks of the refused measurement");
}

} // namespace

// The three sampling cases, run in the listed order.
std::vector<Case> SamplingCases() {
    return {
        {"sampling: values reach a standard-call callback, DeActivateMeasurement stops them",
         ValuesArriveAndDeactivationStopsThem},
        {"sampling: rate mode reports rates per second between two samples",
         RatesFromTheSecondSample},
        {"sampling: refused activation and deactivation give their texts",
         RefusalsCarryTheirTexts},
    };
}

} // namespace abi
