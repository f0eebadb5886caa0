// The writers of decoded pages for `pelk4 decode`: 1-bit images (rows of
// (width + 7) / 8 bytes, 1 = black) as PBM (P4) and PNG (8-bit grey) files,
// written whole or not at all (tools/host/output_file.h). Both throw
// std::runtime_error naming the file on failure.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

void WritePbmFile(const std::string& path, uint32_t width, uint32_t height, const std::vector<uint8_t>& bits);
void WritePngFile(const std::string& path, uint32_t width, uint32_t height, const std::vector<uint8_t>& bits);
