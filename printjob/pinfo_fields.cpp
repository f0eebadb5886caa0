// The field table of the wide print information block.
#include "printjob/pinfo_fields.h"

#include <cstring>
#include <iterator>

#include "core/pinfo.h"
#include "platform/platform.h"

namespace {

// The type follows from the member's size: two bytes make a U16, any other size a U32, so only
// two- and four-byte members belong here. The name is the member's own spelling.
#define NUM(f) PInfoField{#f, offsetof(PINFO_W, f), sizeof(PINFO_W::f) == 2 ? PInfoFieldType::U16 : PInfoFieldType::U32, 0}
#define TEXT(f) PInfoField{#f, offsetof(PINFO_W, f), PInfoFieldType::Text, sizeof(PINFO_W::f) / sizeof(char16_t)}

const std::vector<PInfoField> kFields = {
    NUM(ulResolution), NUM(ulRetMode), NUM(ulCopies), NUM(ulPaperSize), NUM(ulPaperSource),
    NUM(ulReserved20), NUM(ulReserved44), NUM(ulPaperType), NUM(ulAltitude), NUM(ulDensity),
    NUM(ulTonerSave), NUM(ulPowerSave), NUM(ulPagesPerSheet), NUM(ulOrientation), NUM(ulFlags),
    TEXT(wszOverlayName), NUM(ulOverlayMode), NUM(ulOverlayParam), NUM(ulWatermarkMode),
    NUM(ulDuplexMode), NUM(ulBooklet), NUM(ulPoster), NUM(ulPosterOverlap), NUM(ulCustomWidth),
    NUM(ulCustomHeight), NUM(ulMediaParam), NUM(ulFirstPageSource), NUM(ulFirstSource),
    NUM(ulReverseOrder), NUM(ulReserved1192), NUM(ulReserved1196), NUM(ulReserved1200),
    NUM(usPageParam1204), NUM(usPageParam1206), NUM(ulWatermarkFirstOnly), NUM(ulReserved1212),
    NUM(ulJamRecovery), NUM(ulBorder), NUM(ulTimeout), NUM(ulReserved1248), NUM(ulReprint),
    NUM(ulRotate180), NUM(ulNupOrder), TEXT(wszDocName), TEXT(wszPrinterName),
    TEXT(wszSpoolPort), TEXT(wszPortName),
};

#undef NUM
#undef TEXT

}  // namespace

const std::vector<PInfoField>& PInfoFields() { return kFields; }

// The match is exact, case included. The pointer leads into the constant table and stays valid
// while the program runs.
const PInfoField* FindPInfoField(const std::string& name) {
    for (const PInfoField& f : kFields)
        if (name == f.name) return &f;
    return nullptr;
}

std::vector<uint8_t> DefaultPInfo() {
    std::vector<uint8_t> block(kPInfoWideSize, 0);
    // The results are used without a null test, so these three names must stay in the table.
    SetPInfoNumber(block, *FindPInfoField("ulResolution"), 600);
    SetPInfoNumber(block, *FindPInfoField("ulCopies"), 1);
    SetPInfoNumber(block, *FindPInfoField("ulPagesPerSheet"), 1);
    return block;
}

bool SetPInfoNumber(std::vector<uint8_t>& block, const PInfoField& field, uint64_t value) {
    size_t bytes = field.type == PInfoFieldType::U16 ? 2 : field.type == PInfoFieldType::U32 ? 4 : 0;
    // Rejects a Text field (0 bytes), a value with bits beyond the field (70000 >> 16 is 1, so a
    // U16 refuses it) and a field past the end of the block. The block is then unchanged.
    if (bytes == 0 || value >> (8 * bytes) != 0 || field.offset + bytes > block.size()) return false;
    for (size_t i = 0; i < bytes; ++i) block[field.offset + i] = static_cast<uint8_t>(value >> (8 * i));
    return true;
}

bool SetPInfoText(std::vector<uint8_t>& block, const PInfoField& field, const std::string& text) {
    if (field.type != PInfoFieldType::Text) return false;
    std::u16string wide = PkUtf16(text);
    // Length counts UTF-16 units, so a character outside the basic plane takes two. Both limits
    // are tested before the first write, which leaves the old text in place on failure.
    if (wide.size() + 1 > field.chars || field.offset + 2 * field.chars > block.size()) return false;
    // Clearing the whole field gives the closing NUL and removes the tail of a longer earlier
    // text.
    std::memset(block.data() + field.offset, 0, 2 * field.chars);
    for (size_t i = 0; i < wide.size(); ++i) {
        block[field.offset + 2 * i] = static_cast<uint8_t>(wide[i]);
        block[field.offset + 2 * i + 1] = static_cast<uint8_t>(wide[i] >> 8);
    }
    return true;
}
