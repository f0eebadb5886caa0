// Fuzz target: the run-map band decoder, both polarities, on arbitrary streams.
#include "fuzz/fuzz_band.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const bool inverted = size > 0 && (data[size - 1] & 1);
    FuzzDecoder(data, size, [inverted](std::span<const uint8_t> s, BandShape shape, std::span<uint8_t> band) {
        return DecodeRunMap(s, shape, band, inverted);
    });
    return 0;
}
