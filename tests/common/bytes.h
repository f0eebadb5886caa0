// Byte strings for tests: from hexadecimal text, and joined.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

// Bytes from hexadecimal text ("7D 00 02").
std::vector<uint8_t> Hex(const std::string& text);
// Byte strings one after another.
std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts);
