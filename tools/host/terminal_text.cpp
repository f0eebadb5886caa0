// Escaping of names for the terminal.
#include "tools/host/terminal_text.h"

#include <cstdint>
#include <cstdio>

// Decodes one UTF-8 sequence per pass and appends it to the result either escaped or byte for
// byte, so empty text gives an empty string.
std::string Printable(const std::string& text) {
    std::string out;
    char hex[16];
    for (size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        // The length and code point of a well-formed UTF-8 sequence, 0 if none.
        size_t len = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
        uint32_t cp = len == 1 ? b : len == 2 ? b & 0x1F : len == 3 ? b & 0x0F : b & 0x07;
        for (size_t k = 1; k < len; ++k) {
            // Past the end this reads as 0, which fails the continuation test, so a truncated
            // sequence is refused.
            const auto c = i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0;
            if ((c & 0xC0) != 0x80) {
                len = 0;
                break;
            }
            cp = (cp << 6) | (c & 0x3F);
        }
        // Least code point for each length, refusing overlong forms: C0 AF decodes to 0x2F, below
        // 0x80.
        static constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
        if (len == 0 || cp < kLeast[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            snprintf(hex, sizeof hex, "\\x%02X", b);  // not UTF-8: the byte alone
            out += hex;
            // Advancing one byte lets a valid character right after a stray lead byte still be
            // decoded.
            ++i;
            continue;
        }
        const bool control = cp < 0x20 || (cp >= 0x7F && cp <= 0x9F);
        const bool bidi = (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069) ||
                          cp == 0x200E || cp == 0x200F || cp == 0x061C;
        // Escaping the backslash keeps a literal \x1B in the text distinct from an escaped
        // control.
        if (cp == '\\' || cp == '"') {
            out += '\\';
            out += static_cast<char>(cp);
        } else if (control || bidi) {
            snprintf(hex, sizeof hex, cp < 0x80 ? "\\x%02X" : "\\u{%X}", static_cast<unsigned>(cp));
            out += hex;
        } else {
            out.append(text, i, len);
        }
        i += len;
    }
    return out;
}

