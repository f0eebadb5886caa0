// Fuzz target: the dict band decoder on arbitrary streams.
#include "fuzz/fuzz_band.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzDecoder(data, size, DecodeWordDictionary);
    return 0;
}
