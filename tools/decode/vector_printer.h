// The printer's execution of the vector commands inside a TZPL page: the
// model of docs/vector-path.md. Pattern and glyph definitions live for the
// job (one TZPL section); the selected pattern and the page image for one
// page; a source (a bitmap band or a selected glyph) for the one rectangle
// that follows it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "tools/decode/stream_reader.h"

class VectorPrinter {
public:
    // Command codes this model executes.
    static bool IsCommand(uint8_t code) {
        return code == 0x02 || code == 0x03 || code == 0x05 || code == 0x06 || code == 0x0A || code == 0x0D;
    }
    static bool IsBandCode(uint8_t code) { return code == 0 || code == 1; }

    void BeginPage(uint32_t width, uint32_t height);
    // Reads and executes the command at the cursor (its code byte first).
    void Command(DecodeContext& ctx);
    // A bitmap band (band code 0 raw or 1 DRLE, printer polarity) that
    // becomes the source of the next rectangle.
    void Band(DecodeContext& ctx, size_t at, uint8_t code, std::span<const uint8_t> data, size_t dataAt,
              uint32_t rows, uint32_t width);
    // Adds the page image to the page being rebuilt (when anything was drawn).
    void EndPage(DecodeContext& ctx);

private:
    struct Bits {
        uint32_t width = 0;  // pixels a row (a multiple of 8)
        uint32_t rows = 0;
        std::vector<uint8_t> ink;  // 1 = black
        bool Bit(uint32_t x, uint32_t y) const {
            return x < width && y < rows && (ink[size_t(y) * (width / 8) + x / 8] & (0x80 >> (x % 8))) != 0;
        }
    };

    void Rect(size_t at, uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint32_t skip, uint8_t rop);
    void ScanLine(size_t at, uint32_t x, uint32_t y, uint8_t rop, std::span<const uint8_t> data, size_t dataAt);
    // Applies rop to the pixels left .. right - 1 of row y; source bits of
    // row sy from bit sx for pixel left, when a source is given.
    void Paint(uint32_t y, int64_t left, int64_t right, uint8_t rop, const Bits* source, uint32_t sy, int64_t sx);
    bool PatternBit(uint32_t x, uint32_t y) const;

    std::map<uint32_t, std::vector<uint8_t>> patterns_;  // ink, 96 x 96
    std::map<uint32_t, Bits> glyphs_;
    const std::vector<uint8_t>* pattern_ = nullptr;
    Bits source_;
    bool sourceArmed_ = false;
    Bits page_;
    bool drawn_ = false;
};
