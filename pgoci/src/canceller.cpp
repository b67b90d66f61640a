#include "canceller.h"

#include "pin_library.h"

namespace pgoci {

namespace {

// How long the destructor waits for a request still on its way.
constexpr auto kFinalWait = std::chrono::milliseconds(50);

} // namespace

bool Canceller::Flight::await(std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex);
    return landed.wait_for(lock, wait, [this] { return done; });
}

void Canceller::request(CancelHandle cancel, std::chrono::milliseconds wait) {
    if (!cancel) return;
    std::shared_ptr<Flight> flight;
    {
        std::lock_guard lock(mutex_);
        if (worker_.joinable()) {
            if (!flight_->await(std::chrono::milliseconds(0))) return;
            worker_.join();
        }
        flight = std::make_shared<Flight>();
        try {
            worker_ = std::thread([flight, cancel] {
                char ignored[256];
                PQcancel(cancel.get(), ignored, sizeof ignored);
                std::lock_guard done(flight->mutex);
                flight->done = true;
                flight->landed.notify_all();
            });
        } catch (...) {
            return; // no thread to be had: the caller's own time limits still hold
        }
        flight_ = flight;
    }
    if (wait.count() > 0) flight->await(wait);
}

Canceller::~Canceller() {
    if (!worker_.joinable()) return;
    if (flight_->await(kFinalWait)) {
        worker_.join();
    } else {
        keepLibraryLoaded();
        worker_.detach();
    }
}

} // namespace pgoci
