// Fuzz target: the printer-stream decoder on arbitrary streams (with its
// listing, so that every record's description is built too).
#include <cstddef>
#include <cstdint>

#include "tools/decode/stream_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    StreamDecodeResult r = DecodePrinterStream({data, size}, true);
    (void)r;
    return 0;
}
