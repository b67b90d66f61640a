/*
 * Holds what every browse shares: the host callback that logs on and then runs the caller's work,
 * the BrowseMonitor call that copies its fixed-size records into strings, and the reading of picks
 * and pick files. HostCallback finds its BrowseWork through the host value given to InitMonitor.
 * The caller must therefore fill that BrowseWork's exports and work before calling RunBrowse.
 */
#include "tools/browse/session.h"

#include <cstring>
#include <fstream>

namespace browse {

void HostCallback(char *, uintptr_t hostValue) {
    // The host value is the BrowseWork address that was given to InitMonitor.
    auto *work = reinterpret_cast<BrowseWork *>(hostValue);
    // A null exports makes the callback do nothing: no logon and no work.
    if (work == nullptr || work->exports == nullptr)
        return;
    if (work->exports->SetLoginInfo(work->logon.user.c_str(), work->logon.password.c_str(),
                                    work->logon.server.c_str(), "", "", "") != 0)
        return; // BrowseMonitor reports the logon error
    if (work->work)
        work->work();
}

BrowseOutcome RunBrowse(const host::BrowseExports &exports, const std::string &logonString) {
    BrowseOutcome outcome;
    char message[1024] = "";
    BrowseRecord *records = nullptr;
    int count = 0;
    outcome.result = exports.BrowseMonitor(0, logonString.c_str(), &records, &count, message);
    // strnlen keeps the copy inside the 1024 bytes even when the library left the text
    // unterminated.
    outcome.message.assign(message, strnlen(message, sizeof message));
    // Records are copied only when BrowseMonitor returned 0; each field is bounded by its array
    // size in the same way as the message.
    for (int i = 0; outcome.result == 0 && records != nullptr && i < count; ++i) {
        const BrowseRecord &record = records[i];
        outcome.records.push_back(
            {std::string(record.valueString, strnlen(record.valueString, sizeof record.valueString)),
             std::string(record.presentationName,
                         strnlen(record.presentationName, sizeof record.presentationName)),
             std::string(record.connectionLogon,
                         strnlen(record.connectionLogon, sizeof record.connectionLogon)),
             record.isRate != 0,
             std::string(record.description, strnlen(record.description, sizeof record.description))});
    }
    // Freed after copying, whether or not the browse succeeded.
    std::free(records);
    return outcome;
}

bool ParsePick(const std::string &text, std::string &object, std::string &counter,
               std::string &instance) {
    const size_t first = text.find('/');
    // A leading "/" means an empty object, as in "/c/i".
    if (first == std::string::npos || first == 0)
        return false;
    const size_t second = text.find('/', first + 1);
    // Two adjacent slashes mean an empty counter, as in "A//i".
    if (second == std::string::npos || second == first + 1)
        return false;
    object = text.substr(0, first);
    counter = text.substr(first + 1, second - first - 1);
    // The instance may be empty ("A/B/" parses with instance "") and keeps any further slashes:
    // "V$SESSTAT/user commits/42/x" gives instance "42/x".
    instance = text.substr(second + 1);
    return true;
}

bool ReadPickFile(const std::string &path, std::vector<std::string> &picks, std::string &error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    for (std::string line; std::getline(in, line);) {
        // Strips the carriage return of a CRLF line, so that picks from such files match.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        // Appended without clearing picks and without trimming spaces, so " A/B/C" is kept as
        // written.
        picks.push_back(line);
    }
    return true;
}

} // namespace browse
