// A database client library that refuses every logon at once, loaded by the fuzz target
// in place of the real one: the servers that fuzzed documents name may not answer for
// seconds, while the fuzzer runs thousands of documents a second. It exports the ten
// calls the monitor binds; only the logon, its error text and the logoff are ever
// reached, since no logon succeeds.
#include "pgoci/include/oci7.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr uint16_t kNoListener = 12541;
constexpr const char *kRefused = "ORA-12541: this client refuses every logon";
} // namespace

int opinit(int) { return 0; }

int olog(OciDataArea *lda, unsigned char *, const char *, int, const char *, int, const char *,
         int, unsigned) {
    lda->rc = kNoListener;
    return -1;
}

int ologof(OciDataArea *) { return 0; }

int oerhms(OciDataArea *, int, char *buffer, int bufferSize) {
    if (buffer == nullptr || bufferSize <= 0)
        return 0;
    const size_t length = std::min(std::strlen(kRefused), static_cast<size_t>(bufferSize - 1));
    std::memcpy(buffer, kRefused, length);
    buffer[length] = '\0';
    return static_cast<int>(length);
}

int oopen(OciDataArea *, OciDataArea *, const char *, int, int, const char *, int) { return -1; }
int oparse(OciDataArea *, const char *, int, int, unsigned) { return -1; }
int odefin(OciDataArea *, int, void *, int, int, int, int16_t *, const char *, int, int,
           uint16_t *, uint16_t *) {
    return -1;
}
int oexfet(OciDataArea *, unsigned, int, int) { return -1; }
int odescr(OciDataArea *, int, int32_t *, int16_t *, char *, int32_t *, int32_t *, int16_t *,
           int16_t *, int16_t *) {
    return -1;
}
int oclose(OciDataArea *) { return -1; }
