// The spool-file reader on any bytes: it returns records that lie within the
// input, or refuses with an offset inside it.
#include <cstdint>
#include <cstdlib>

#include "tools/host/spoolfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    try {
        size_t total = kSpoolHeaderBytes;
        for (const SpoolRecord& r : ParseSpoolFile(bytes)) total += kSpoolRecordHeaderBytes + r.payload.size();
        if (total != size) std::abort();
    } catch (const SpoolFormatError& e) {
        if (e.offset > size) std::abort();
    }
    return 0;
}
