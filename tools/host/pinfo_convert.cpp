// Wide to 8-bit print information blocks.
#include "tools/host/pinfo_convert.h"

#include <cstddef>
#include <cstring>

#include "platform/platform.h"

namespace {

// A wide text field as UTF-8, read within the field even without its NUL.
std::string FieldText(const char16_t* field, size_t chars) {
    std::u16string text(field, field + chars);
    text.resize(std::char_traits<char16_t>::length(text.c_str()));
    return PkUtf8(text.c_str());
}

void PutText(char* field, size_t capacity, const std::string& text) {
    std::memset(field, 0, capacity);
    std::memcpy(field, text.data(), std::min(text.size(), capacity - 1));
}

}  // namespace

PINFO_A PInfoToAnsi(const PINFO_W& wide, const std::string& printer, const std::string& port) {
    PINFO_A a;
    std::memset(&a, 0, sizeof a);
    // The fields before the overlay name and those behind it are the same
    // in both layouts; only the texts differ.
    std::memcpy(&a, &wide, offsetof(PINFO_W, wszOverlayName));
    std::memcpy(reinterpret_cast<char*>(&a) + offsetof(PINFO_A, ulOverlayMode),
                reinterpret_cast<const char*>(&wide) + offsetof(PINFO_W, ulOverlayMode),
                offsetof(PINFO_W, wszDocName) - offsetof(PINFO_W, ulOverlayMode));
    PutText(a.szOverlayName, sizeof a.szOverlayName, FieldText(wide.wszOverlayName, 512));
    PutText(a.szPrinterName, sizeof a.szPrinterName, printer);
    PutText(a.szSpoolPort, sizeof a.szSpoolPort, FieldText(wide.wszSpoolPort, 260));
    PutText(a.szPortName, sizeof a.szPortName, port);
    return a;
}

std::string PInfoDocName(const PINFO_W& wide) { return FieldText(wide.wszDocName, 260); }
