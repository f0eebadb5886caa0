// Fuzz target: the DRLE band decoder (the vector path's bitmap bands) on
// arbitrary streams.
#include "fuzz/fuzz_band.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzDecoder(data, size, DecodeDrle);
    return 0;
}
