#include "monitor/sampling_cycle.h"

#include "monitor/monitor_session.h"
#include "monitor/sampling.h"
#include "oracle/client_binding.h"
#include "oracle/value_batch.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>

namespace {

// A session's V$ statements are fetched together, in a round of their own, when the cycle
// reaches the first of them. Its other statements are fetched in rounds that grow, from
// the first one not fetched yet when the cycle reaches it: the first round takes one, so
// that a measurement is reported as soon as it would be one by one (a slow statement
// further on does not hold it back), and each round after takes 32 times as many as the
// one before (1, 32, 1024, ...: three round trips for a thousand statements).
constexpr size_t kFirstRound = 1;
constexpr size_t kRoundGrowth = 32;

// What one session has to fetch in this cycle, and how far it got.
struct SessionWork {
    OracleConnection *connection = nullptr;
    std::vector<size_t> statistics; // V$ statements: all fetched in one round
    std::vector<size_t> others;     // in table order
    bool statisticsFetched = false;
    size_t nextOther = 0; // the first of others not fetched yet
    size_t round = kFirstRound;
};

// The time of a value fetched ahead is read when its statement's turn comes: just before
// the server produces it.
void StampTime(void *sample) { static_cast<PrefetchedSample *>(sample)->time = SampleNow(); }

// Fetches the values of the measurements planned at the start of the cycle, each
// session's in rounds of work when its first unfetched measurement is reached. Made and
// used with the measurement lock held, for the monitor session it was made for.
class Prefetcher {
public:
    explicit Prefetcher(MonitorSession &monitor) REQUIRES(monitor.measurementLock()) {
        const size_t count = monitor.sampling().synchronisedCount();
        prefetched_.assign(count, nullptr);
        plan_.assign(count, Plan{});
        std::unordered_map<OracleConnection *, size_t> sessionOf;
        for (size_t i = 0; i < count; ++i) {
            const SamplingEntry &entry = monitor.sampling()[i];
            const Measurement &measurement = monitor.measurements()[i];
            if (entry.state == SamplingState::Inactive || measurement.valueString.empty() ||
                measurement.connection == nullptr)
                continue;
            auto [it, added] = sessionOf.try_emplace(measurement.connection, sessions_.size());
            if (added) {
                sessions_.emplace_back();
                sessions_.back().connection = measurement.connection;
            }
            SessionWork &work = sessions_[it->second];
            int statistic = 0, sid = 0;
            const char *statement = measurement.valueString.c_str() + 1;
            const bool isStatistic = ReadSystemStatisticStatement(statement, statistic) ||
                                     ReadSessionStatisticStatement(statement, statistic, sid);
            plan_[i] = Plan{static_cast<uint32_t>(it->second),
                            static_cast<uint32_t>(isStatistic ? work.statistics.size()
                                                              : work.others.size()),
                            isStatistic};
            (isStatistic ? work.statistics : work.others).push_back(i);
        }
    }

    // The value fetched for measurement index of monitor (the session the prefetcher was
    // made for), fetching its round first when it is not fetched yet; null for a
    // measurement that is sampled alone.
    const PrefetchedSample *For(MonitorSession &monitor, size_t index)
        REQUIRES(monitor.measurementLock()) {
        if (index >= plan_.size() || plan_[index].session == kUnplanned)
            return nullptr;
        const Plan &plan = plan_[index];
        SessionWork &work = sessions_[plan.session];
        if (plan.statistic && !work.statisticsFetched) {
            work.statisticsFetched = true;
            Fetch(monitor, *work.connection, work.statistics);
        } else if (!plan.statistic && plan.position >= work.nextOther) {
            const size_t end = std::min(work.others.size(), plan.position + work.round);
            Fetch(monitor, *work.connection,
                  std::vector<size_t>(work.others.begin() + static_cast<long>(plan.position),
                                      work.others.begin() + static_cast<long>(end)));
            work.nextOther = end;
            work.round *= kRoundGrowth;
        }
        return prefetched_[index];
    }

private:
    static constexpr uint32_t kUnplanned = UINT32_MAX;
    struct Plan {
        uint32_t session = kUnplanned;
        uint32_t position = 0; // in the session's statistics or others
        bool statistic = false;
    };

    // Fetches the measurements at indices (in table order: the order in which their
    // statements would run one by one) in one round.
    void Fetch(MonitorSession &monitor, OracleConnection &connection,
               const std::vector<size_t> &indices) REQUIRES(monitor.measurementLock()) {
        std::vector<ValueRequest> requests(indices.size());
        // The time of a request whose turn never comes (answered by another's failure).
        const SampleTime roundStart = SampleNow();
        for (size_t n = 0; n < indices.size(); ++n) {
            const SamplingEntry &entry = monitor.sampling()[indices[n]];
            PrefetchedSample &sample = samples_.emplace_back();
            sample.sampleNumber = entry.samplesTaken;
            sample.time = roundStart;
            requests[n].statement = monitor.measurements()[indices[n]].valueString.c_str() + 1;
            requests[n].fetched = &sample.fetched;
            requests[n].turn = &StampTime;
            requests[n].turnContext = &sample;
            prefetched_[indices[n]] = &sample;
        }
        FetchQueryValues(connection, requests);
        for (size_t n = 0; n < indices.size(); ++n)
            if (!requests[n].answered)
                prefetched_[indices[n]] = nullptr;
    }

    std::vector<SessionWork> sessions_;
    std::vector<Plan> plan_;
    std::deque<PrefetchedSample> samples_;           // never moves an element
    std::vector<PrefetchedSample *> prefetched_;     // by table index, into samples_
};

} // namespace

void RunSamplingCycle(MonitorSession &session, CycleMode mode) {
    platform::LockGuard guard(session.measurementLock());
    session.sampling().SyncSamplingTable(session.measurements());
    // A client without a batch entry point runs every statement alone.
    std::unique_ptr<Prefetcher> prefetcher;
    if (mode == CycleMode::Batched && gFuncs.my_obatch != nullptr)
        prefetcher = std::make_unique<Prefetcher>(session);
    // The count is read afresh each time: a callback that activates and pulls a new
    // measurement grows the table during the cycle.
    for (size_t i = 0; i < session.sampling().synchronisedCount(); ++i) {
        if (session.stopRequested())
            return;
        const PrefetchedSample *prefetched = prefetcher ? prefetcher->For(session, i) : nullptr;
        if (session.stopRequested())
            return;
        ValueRecord record;
        std::memset(&record, 0, sizeof record);
        ComputeAndReportMeasurement(session, i, record, prefetched);
    }
}
