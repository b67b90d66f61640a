// How an error text reaches the user when there is no caller's buffer for it, and the
// last-error text that the entry points without an error buffer leave their failures in.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>

// The monitor's error state: the last-error text and the two flags that decide whether an
// error is shown, kept quiet or collected. Owned by the monitor's module for the life of
// the library; every member is safe to use from any thread.
class ErrorState {
public:
    // Shows or collects text: with collectErrors set it becomes the last-error text;
    // otherwise, unless noMessageBoxes is set, it is shown as an error with the
    // catalogue's caption. Returns 0.
    int ReportError(const char *text);

    std::string LastErrorText() const;
    void SetLastErrorText(std::string_view text);
    void ClearLastErrorText() { SetLastErrorText({}); }

    // Set for good by the alternate host API: errors are kept in the last-error text
    // instead of being shown.
    std::atomic<bool> collectErrors{false};
    // Set for good by the XML entry points: no error is shown.
    std::atomic<bool> noMessageBoxes{false};

private:
    mutable std::mutex mutex_;
    std::string lastErrorText_;
};
