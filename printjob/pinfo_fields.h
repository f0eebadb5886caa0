// The named fields of the wide print information block (PINFO_W, 3356
// bytes), for job scripts and listings: name, offset and kind of every field
// that has a meaning (the unread gaps have no name).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum class PInfoFieldType : uint8_t { U32, U16, Text };

struct PInfoField {
    const char* name;
    size_t offset;
    PInfoFieldType type;
    size_t chars;  // Text: characters of the field, NUL included
};

const std::vector<PInfoField>& PInfoFields();
// NULL for an unknown name.
const PInfoField* FindPInfoField(const std::string& name);

// A block as the job scripts start it: all zeros except 600 dpi, one copy,
// one page per sheet.
std::vector<uint8_t> DefaultPInfo();
// Stores a number (U32, U16) into a block; false when it does not fit the field.
bool SetPInfoNumber(std::vector<uint8_t>& block, const PInfoField& field, uint64_t value);
// Stores a UTF-8 text as UTF-16LE; false when it does not fit the field with its NUL.
bool SetPInfoText(std::vector<uint8_t>& block, const PInfoField& field, const std::string& text);
