// The printer-stream decoder: reads a whole stream as the renderer writes it
// (PJL framing with TZPL, PCL5e, PCL XL or OLDGDI pages) and rebuilds every
// printed page as a 1-bit image, with a structural listing of one line per
// record. It is written from the stream formats alone and shares no code
// with the writers. A malformed stream is refused with the byte offset at
// which it goes wrong.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

// One printed page. Pixel (x, y) is black when bit 7 - x % 8 of byte
// y * RowBytes() + x / 8 is set. The image covers the printable area of the
// page's paper at its resolution, grown to hold everything the page drew;
// its origin is the origin of the page's raster (the top-left pixel of the
// frame the renderer sent).
struct DecodedPage {
    std::string language;     // "TZPL", "PCL5e", "PCL XL", "OLDGDI"
    uint32_t resolution = 0;  // dots per inch
    uint32_t copies = 1;
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> bits;

    size_t RowBytes() const { return (width + 7) / 8; }
    bool Pixel(uint32_t x, uint32_t y) const {
        return x < width && y < height && (bits[y * RowBytes() + x / 8] & (0x80 >> (x % 8))) != 0;
    }
};

struct StreamDecodeResult {
    bool ok = true;
    std::string error;  // what is wrong, when not ok
    size_t offset = 0;  // byte of the stream at which it goes wrong
    std::vector<DecodedPage> pages;  // the pages completed before any error
    std::vector<std::string> dump;   // "offset: record" lines, when asked for
};

// Collects every page, and the listing when bDump is set.
StreamDecodeResult DecodePrinterStream(std::span<const uint8_t> stream, bool bDump);

// Where the decoder hands its results over as it goes: each page when it is
// complete (the decoder keeps none, so a stream of any length takes the
// memory of one page), each listing line (none without a line sink). What
// a sink throws ends the decoding and passes on.
struct StreamDecodeSinks {
    std::function<void(DecodedPage& page)> page;
    std::function<void(const std::string& line)> line;
};
struct StreamDecodeStatus {
    bool ok = true;
    std::string error;  // what is wrong, when not ok
    size_t offset = 0;  // byte of the stream at which it goes wrong
    size_t pages = 0;   // pages completed (and handed over) before any error
};
StreamDecodeStatus DecodePrinterStream(std::span<const uint8_t> stream, const StreamDecodeSinks& sinks);
