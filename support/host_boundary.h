// The exported C boundary: running an export's body so that no exception reaches the
// host, and copying a string into a block the host owns.
//
// Every export that can fail inside runs its body through CatchAtBoundary: an exception
// becomes the export's own failure (a result, and for some exports a text written where
// the host looks for one), never an exception in the host. Strings handed to the host are
// malloc blocks made by CopyForHost, which the host releases with free or the library's
// release exports.
#pragma once

#include <exception>
#include <new>
#include <string_view>

namespace boundary {

// What a caught exception was. what is the exception's own text, null for one that is
// not a std::exception; it lives as long as the handler that received it.
struct Caught {
    bool outOfMemory = false;
    const char *what = nullptr;
};

// A malloc copy of text and its terminator for the host; null when memory runs out.
char *CopyForHost(std::string_view text) noexcept;

// The same, throwing std::bad_alloc when memory runs out, for a body whose failure path
// reports that itself.
char *CopyForHostOrThrow(std::string_view text);

// Runs body and returns its result. An exception it throws is caught and onFailure(Caught)
// gives the result instead; should onFailure throw as well, the result is failed.
template <typename Result, typename Body, typename OnFailure>
Result CatchAtBoundary(Result failed, Body &&body, OnFailure &&onFailure) noexcept {
    auto fail = [&](Caught caught) -> Result {
        try {
            return onFailure(caught);
        } catch (...) {
            return failed;
        }
    };
    try {
        return body();
    } catch (const std::bad_alloc &e) {
        return fail({true, e.what()});
    } catch (const std::exception &e) {
        return fail({false, e.what()});
    } catch (...) {
        return fail({});
    }
}

// Runs body and returns its result, or failed when it throws.
template <typename Result, typename Body>
Result CatchAtBoundary(Result failed, Body &&body) noexcept {
    try {
        return body();
    } catch (...) {
        return failed;
    }
}

} // namespace boundary
