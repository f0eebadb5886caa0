/*
 * Turns a PGM or PNG image into one byte of grey per pixel and cuts the result into display-list
 * records. ReadGreyPage loads the whole file and picks a parser by its first bytes; both parsers
 * check the size before they allocate and fill a GreyPage with rows that have no padding.
 * GreyPageRecords then pads each row to four bytes and groups rows into strips that fit the
 * caller's record limit. Errors leave as std::runtime_error through Fail, so callers need no
 * status checks.
 */
#include "tools/host/grey_page.h"

#include <png.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

#include "core/bytes.h"
#include "pipeline/dlrecord.h"

namespace {

// Marked noreturn, so a function such as ReadGreyPage may end in a call to it without returning a
// value.
[[noreturn]] void Fail(const std::string& name, const std::string& what) {
    throw std::runtime_error(name + ": " + what);
}

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) Fail(path, "cannot open");
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The size test comes first because png_sig_cmp reads eight bytes.
bool IsPng(const std::vector<uint8_t>& b) { return b.size() >= 8 && png_sig_cmp(b.data(), 0, 8) == 0; }
bool IsPgm(const std::vector<uint8_t>& b) { return b.size() >= 2 && b[0] == 'P' && (b[1] == '2' || b[1] == '5'); }

// Reader of the PGM header and ASCII samples: numbers separated by white
// space, '#' comments to the end of the line.
struct PgmReader {
    // Both members are references: the bytes and the name must outlive the reader.
    const std::vector<uint8_t>& b;
    const std::string& name;
    // Starts after the two signature bytes, which ParsePgm has checked.
    size_t pos = 2;

    uint32_t Number() {
        // White space and comments may alternate, so after each comment the loop looks for white
        // space again.
        for (;;) {
            while (pos < b.size() && std::isspace(b[pos])) ++pos;
            if (pos < b.size() && b[pos] == '#') {
                while (pos < b.size() && b[pos] != '\n') ++pos;
                continue;
            }
            break;
        }
        if (pos >= b.size() || !std::isdigit(b[pos])) Fail(name, "malformed PGM header or sample at byte " + std::to_string(pos));
        uint64_t v = 0;
        while (pos < b.size() && std::isdigit(b[pos])) {
            // The limit is tested after each digit, so v is below 2^32 before the multiplication
            // and the 64-bit value cannot wrap.
            v = v * 10 + (b[pos++] - '0');
            if (v > 0xFFFFFFFFu) Fail(name, "number too large at byte " + std::to_string(pos));
        }
        return uint32_t(v);
    }
};

// Rounds to the nearest step: 7 of 15 gives (1785 + 7) / 15 = 119. Samples above maxval count as
// white. maxval must not be zero, which ParsePgm ensures.
uint8_t Scale(uint32_t v, uint32_t maxval) { return uint8_t((uint64_t(std::min(v, maxval)) * 255 + maxval / 2) / maxval); }

GreyPage ParsePng(const std::vector<uint8_t>& bytes, const std::string& name) {
    png_image image;
    std::memset(&image, 0, sizeof(image));
    // libpng's simplified interface requires a zeroed structure with this version set before the
    // first call.
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        Fail(name, std::string("not a readable PNG: ") + image.message);
    image.format = PNG_FORMAT_GRAY;  // colour by luminance, alpha composed on the background
    GreyPage page;
    page.width = image.width;
    page.height = image.height;
    if (page.width == 0 || page.height == 0 || uint64_t(page.width) * page.height > (uint64_t(1) << 31)) {
        // This path skips png_image_finish_read, so the reader's memory has to be released here.
        png_image_free(&image);
        Fail(name, "PNG size out of range");
    }
    page.pixels.resize(size_t(page.width) * page.height);
    png_color white{255, 255, 255};
    if (!png_image_finish_read(&image, &white, page.pixels.data(), int32_t(page.width), nullptr))
        Fail(name, std::string("cannot decode PNG: ") + image.message);
    return page;
}

}  // namespace

GreyPage ParsePgm(const std::vector<uint8_t>& bytes, const std::string& name) {
    if (!IsPgm(bytes)) Fail(name, "not a PGM file");
    PgmReader r{bytes, name};
    GreyPage page;
    page.width = r.Number();
    page.height = r.Number();
    const uint32_t maxval = r.Number();
    if (page.width == 0 || page.height == 0 || uint64_t(page.width) * page.height > (uint64_t(1) << 31))
        Fail(name, "PGM size out of range");
    if (maxval == 0 || maxval > 65535) Fail(name, "PGM maximum value out of range");
    const size_t n = size_t(page.width) * page.height;
    page.pixels.resize(n);
    if (bytes[1] == '2') {
        // Each sample goes through Number, so comments are accepted between samples too.
        for (size_t i = 0; i < n; ++i) page.pixels[i] = Scale(r.Number(), maxval);
        return page;
    }
    // Binary samples start after exactly one white-space byte.
    size_t pos = r.pos + 1;
    const size_t bytesPerSample = maxval > 255 ? 2 : 1;
    // The first test guarantees pos <= bytes.size(), without which the unsigned subtraction could
    // wrap and pass the check.
    if (r.pos >= bytes.size() || bytes.size() - pos < n * bytesPerSample) Fail(name, "PGM data ends early");
    for (size_t i = 0; i < n; ++i, pos += bytesPerSample) {
        // Two-byte samples have the high byte first.
        const uint32_t v = bytesPerSample == 2 ? uint32_t(bytes[pos] << 8 | bytes[pos + 1]) : bytes[pos];
        page.pixels[i] = Scale(v, maxval);
    }
    return page;
}

bool IsGreyPageFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> head(8);
    in.read(reinterpret_cast<char*>(head.data()), 8);
    // Cuts the buffer to what was read: a short, empty or unopened file yields false instead of a
    // match on leftover zeros.
    head.resize(size_t(in.gcount()));
    return IsPng(head) || IsPgm(head);
}

GreyPage ReadGreyPage(const std::string& path) {
    const std::vector<uint8_t> bytes = ReadFile(path);
    if (IsPng(bytes)) return ParsePng(bytes, path);
    if (IsPgm(bytes)) return ParsePgm(bytes, path);
    Fail(path, "neither a PGM nor a PNG file");
}

std::vector<std::vector<uint8_t>> GreyPageRecords(const GreyPage& page, int16_t x, int16_t y,
                                                  size_t maxRecordBytes) {
    if (page.width > 0xFFFF) Fail("grey page", "wider than 65535 pixels");
    // Rounds up to a multiple of four: a width of 10 gives rows of 12 bytes.
    const size_t rowBytes = (page.width + 3) & ~size_t(3);
    const size_t fixed = 3 + 3 + 13;  // DL_SetY, DL_SetX, DL_Image with its header
    // With 12-byte rows and a limit of 100, (100 - 19) / 12 = 6 rows make a record of 91 bytes.
    // The clamp keeps at least one row, even past the limit, and no more than the 16-bit row count
    // can hold.
    const size_t stripRows = std::clamp<size_t>(maxRecordBytes > fixed ? (maxRecordBytes - fixed) / rowBytes : 1, 1, 0xFFFF);
    std::vector<std::vector<uint8_t>> out;
    for (uint32_t top = 0; top < page.height; top += uint32_t(stripRows)) {
        const uint16_t rows = uint16_t(std::min<size_t>(stripRows, page.height - top));
        // Zero-filled, so the header bytes not set below and the row padding are 0.
        std::vector<uint8_t> r(fixed + rows * rowBytes, 0);
        r[0] = DL_SetY;
        PutLE16(&r[1], uint16_t(y + int32_t(top)));
        r[3] = DL_SetX;
        PutLE16(&r[4], uint16_t(x));
        uint8_t* img = &r[6];
        img[0] = DL_Image;
        img[2] = 8;  // 8 bits a pixel, no palette, no rotation or mirroring
        PutLE16(img + 5, rows);
        PutLE16(img + 7, uint16_t(page.width));
        PutLE16(img + 9, rows);
        PutLE16(img + 11, uint16_t(page.width));
        for (uint16_t k = 0; k < rows; ++k)
            std::memcpy(img + 13 + k * rowBytes, &page.pixels[size_t(top + k) * page.width], page.width);
        out.push_back(std::move(r));
    }
    return out;
}
