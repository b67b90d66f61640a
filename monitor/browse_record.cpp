/*
 * Turns each picked measurement into the fixed-size BrowseRecord the host keeps. BuildBrowseRecord
 * decodes the pick key, asks the config once whether the counter is a rate, then fills the value
 * string, presentation name, description and both logon strings. CopyField cuts each of them to
 * its field's size. The connection logon is rebuilt from the user, server and password of the
 * browse's connection in use.
 */
#include "monitor/browse_record.h"

#include "monitor/browse_state.h"
#include "oracle/logon_string.h"
#include "oracle/oracle_connection.h"
#include "support/config_file.h"
#include "support/message_ids.h"
#include "support/message_text.h"

#include <cstring>

namespace {

// N is deduced from the field array, so each copy is bounded by that field's own size, terminator
// included.
template <size_t N> void CopyField(char (&field)[N], const std::string &text) {
    CopyBounded(field, text.c_str(), static_cast<long long>(N));
}

} // namespace

std::string PresentationName(bool isRate, const std::string &object, const std::string &counter,
                             const std::string &instance) {
    // For counter "reads", object "disk" and instance "1" this gives "reads (disk 1)".
    const std::string joined = counter + " (" + object + " " + instance + ")";
    char name[512];
    FormatCatalogueMessage(name, sizeof name,
                           isRate ? msg::kRatePresentationName : msg::kValuePresentationName,
                           joined.c_str());
    return name;
}

std::string DescriptionOf(const ConfigResults &config, const std::string &counter) {
    if (auto description = config.description(counter))
        return *description;
    // A buffer of the call's own: browse calls may come from several host threads.
    char buffer[kMessageBufferSize];
    FormatCatalogueMessage(buffer, static_cast<int>(sizeof buffer), msg::kDefaultDescription);
    return buffer;
}

void BuildBrowseRecord(BrowseRecord &record, const std::string &key, const BrowseState &browse,
                       const ObjectList &objects, const ConfigResults &config) {
    const PickedMeasurement pick = DecodePickKey(key);
    const bool isRate = config.isRate(pick.counter);
    record.isRate = isRate ? 1 : 0;
    BuildValueString(objects, pick.object.c_str(), pick.counter.c_str(), pick.instance.c_str(),
                     record.valueString, sizeof record.valueString - 1);
    CopyField(record.presentationName,
              PresentationName(isRate, pick.object, pick.counter, pick.instance));
    CopyField(record.description, DescriptionOf(config, pick.counter));
    CopyField(record.logonString, browse.logonString);
    if (const OracleConnection *connection = browse.connectionInUse) {
        char logon[kLogonStringMax + 1];
        BuildLogonString(logon, connection->user().c_str(), connection->server().c_str(),
                         connection->password().c_str());
        CopyField(record.connectionLogon, logon);
    } else {
        // The records come from uninitialised malloc memory, so an empty field must be written
        // explicitly.
        record.connectionLogon[0] = '\0';
    }
    record.three = 3;
}
