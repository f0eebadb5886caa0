// Bounded text helpers for both character widths. Every copy into a fixed
// field goes through TextCopy, which never writes past the field and always
// leaves it NUL-terminated.
#pragma once

#include <cstddef>
#include <string>

template <typename C>
size_t TextLength(const C* s, size_t max = static_cast<size_t>(-1)) {
    size_t n = 0;
    if (s == nullptr) return 0;
    while (n < max && s[n] != 0) ++n;
    return n;
}

// Copies at most capacity - 1 characters of src and a NUL into dst (capacity
// characters). Returns the characters copied. Nothing is written when
// capacity is 0.
template <typename D, typename S>
size_t TextCopy(D* dst, size_t capacity, const S* src) {
    if (capacity == 0) return 0;
    size_t n = 0;
    if (src != nullptr) {
        while (n + 1 < capacity && src[n] != 0) {
            dst[n] = static_cast<D>(src[n]);
            ++n;
        }
    }
    dst[n] = 0;
    return n;
}

// Appends src behind the text already in dst (capacity characters), never
// writing past the field; the result stays NUL-terminated. Returns the new
// length. A dst that holds no NUL within capacity is cut to capacity - 1.
template <typename D, typename S>
size_t TextAppend(D* dst, size_t capacity, const S* src) {
    if (capacity == 0) return 0;
    size_t n = TextLength(dst, capacity - 1);
    return n + TextCopy(dst + n, capacity - n, src);
}

#include "platform/platform.h"

// UTF-16 <-> UTF-8 for messages, paths and debug strings.
inline std::string TextToUtf8(const char16_t* s) { return PkUtf8(s); }
inline std::string TextToUtf8(const char* s) { return s ? std::string(s) : std::string(); }
inline std::u16string TextFromUtf8(const std::string& s) { return PkUtf16(s); }
