// UTF-16 <-> UTF-8 conversion used by the wide forms of the platform calls,
// and the copying of texts into callers' buffers in either encoding.
#include "platform/internal.h"

// Converts between UTF-16 and UTF-8 one code point at a time, putting U+FFFD in place of unpaired
// surrogates and broken byte sequences instead of failing. The copy functions take UTF-8 text,
// encode it for the buffer's character type, and then either report the size needed or cut the
// text to fit. Sizes count units of that type, not bytes.
std::string PkUtf8(const char16_t* text) {
    std::string out;
    if (text == nullptr) return out;
    for (size_t i = 0; text[i] != 0; ++i) {
        uint32_t c = text[i];
        // Reading one unit ahead stays inside the string: the current unit is not 0, so the next
        // is at worst the terminator, which fails the range test. The pair D83D DE00 gives 0x10000
        // + 0xF400 + 0x200 = 0x1F600.
        if (c >= 0xD800 && c <= 0xDBFF && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::u16string PkUtf16(const std::string& text) {
    std::u16string out;
    size_t i = 0;
    const size_t n = text.size();
    while (i < n) {
        uint8_t b = static_cast<uint8_t>(text[i]);
        uint32_t c;
        int extra;
        if (b < 0x80) { c = b; extra = 0; }
        else if ((b & 0xE0) == 0xC0) { c = b & 0x1F; extra = 1; }
        else if ((b & 0xF0) == 0xE0) { c = b & 0x0F; extra = 2; }
        else if ((b & 0xF8) == 0xF0) { c = b & 0x07; extra = 3; }
        else { out += u'\uFFFD'; ++i; continue; }
        bool ok = true;
        for (int k = 1; k <= extra; ++k) {
            if (i + k >= n || (static_cast<uint8_t>(text[i + k]) & 0xC0) != 0x80) { ok = false; break; }
            c = (c << 6) | (static_cast<uint8_t>(text[i + k]) & 0x3F);
        }
        // Skips only the lead byte, so the bytes after it are examined again: E2 82 41 gives
        // U+FFFD twice, then "A".
        if (!ok) { out += u'\uFFFD'; ++i; continue; }
        i += extra + 1;
        if (c >= 0x10000) {
            // The reverse of the pairing in PkUtf8: 0x1F600 leaves 0xF600, whose upper bits give
            // D83D and lower ten bits DE00.
            c -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (c >> 10));
            out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}

namespace {

template <typename C>
std::basic_string<C> Encode(const std::string& text);
template <>
std::string Encode<char>(const std::string& text) {
    return text;
}
template <>
std::u16string Encode<char16_t>(const std::string& text) {
    return PkUtf16(text);
}

// A result below size means success. "abc" with size 4 is copied and returns 3; with size 3 it
// returns 4, terminator included, and leaves the buffer untouched.
template <typename C>
DWORD CopyOrNeed(const std::string& text, C* buf, DWORD size) {
    std::basic_string<C> t = Encode<C>(text);
    if (buf == nullptr || t.size() + 1 > size) return static_cast<DWORD>(t.size() + 1);
    t.copy(buf, t.size());
    buf[t.size()] = 0;
    return static_cast<DWORD>(t.size());
}

// A result equal to size means the text was cut: "abc" with size 3 stores "ab" and returns 3 with
// the last error set. Size 0 must be turned away first, as size - 1 would wrap.
template <typename C>
DWORD CopyTruncate(const std::string& text, C* buf, DWORD size) {
    if (buf == nullptr || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::basic_string<C> t = Encode<C>(text);
    if (t.size() + 1 <= size) {
        t.copy(buf, t.size());
        buf[t.size()] = 0;
        return static_cast<DWORD>(t.size());
    }
    t.copy(buf, size - 1);
    buf[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
}

}  // namespace

DWORD PkCopyOrNeed(const std::string& text, char* buf, DWORD size) {
    return CopyOrNeed(text, buf, size);
}
DWORD PkCopyOrNeed(const std::string& text, char16_t* buf, DWORD size) {
    return CopyOrNeed(text, buf, size);
}
DWORD PkCopyTruncate(const std::string& text, char* buf, DWORD size) {
    return CopyTruncate(text, buf, size);
}
DWORD PkCopyTruncate(const std::string& text, char16_t* buf, DWORD size) {
    return CopyTruncate(text, buf, size);
}
