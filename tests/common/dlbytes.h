// Display-list bytes for tests, built through the record table.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/common/bytes.h"

using DLBytes = std::vector<uint8_t>;

// One record: the opcode, the values of its fixed fields in table order and
// its data. Fails the test (empty result) when the record table refuses it.
DLBytes DL(uint8_t opcode, std::vector<int64_t> values = {}, const DLBytes& data = {});
