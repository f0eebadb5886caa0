/*
 * Builds one record in a buffer 16 bytes larger than its data, then trims it to the length
 * DLBuildRecord reports.
 */
#include "tests/common/dlbytes.h"

#include <gtest/gtest.h>

#include "pipeline/dlrecord.h"

DLBytes DL(uint8_t opcode, std::vector<int64_t> values, const DLBytes& data) {
    DLBytes out(16 + data.size());
    const size_t n =
        DLBuildRecord(out.data(), out.size(), opcode, values.data(), values.size(), data.data(), data.size());
    EXPECT_NE(n, 0u) << "record 0x" << std::hex << int(opcode) << " refused";
    out.resize(n);
    return out;
}
