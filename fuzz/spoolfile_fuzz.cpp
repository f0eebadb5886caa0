// The spool-file reader on any bytes: it returns records that lie within the
// input, or refuses with an offset inside it; read as a stream of unknown
// length (a pipe), record by record or passing over payloads, it gives the
// same records and refuses at the same offset.
#include <cstdint>
#include <cstdlib>
#include <sstream>

#include "tools/host/spoolfile.h"

namespace {

constexpr uint64_t kAccepted = UINT64_MAX;

// The records a stream reader gives, and where it refuses (kAccepted: nowhere).
uint64_t Stream(const std::string& bytes, bool skip, std::vector<SpoolRecord>& records) {
    std::istringstream in(bytes);
    try {
        SpoolReader reader(in);
        SpoolRecord r;
        while (skip ? reader.Skip() : reader.Next(r)) records.push_back(r);
    } catch (const SpoolFormatError& e) {
        return e.offset;
    }
    return kAccepted;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    std::vector<SpoolRecord> whole;
    uint64_t refused = kAccepted;
    try {
        whole = ParseSpoolFile(bytes);
        size_t total = kSpoolHeaderBytes;
        for (const SpoolRecord& r : whole) total += kSpoolRecordHeaderBytes + r.payload.size();
        if (total != size) std::abort();
    } catch (const SpoolFormatError& e) {
        if (e.offset > size) std::abort();
        refused = e.offset;
    }
    const std::string text(bytes.begin(), bytes.end());
    std::vector<SpoolRecord> streamed, skipped;
    if (Stream(text, false, streamed) != refused || Stream(text, true, skipped) != refused) std::abort();
    if (refused == kAccepted && (streamed.size() != whole.size() || skipped.size() != whole.size())) std::abort();
    for (size_t i = 0; i < streamed.size() && i < whole.size(); ++i)
        if (streamed[i].kind != whole[i].kind || streamed[i].offset != whole[i].offset ||
            streamed[i].payload != whole[i].payload)
            std::abort();
    return 0;
}
