// Grey pages for `pelk4 print`: 8-bit grey images read from PGM (P2, P5) or
// PNG files, and the display-list records that draw them as 8-bit image
// records, halftoned by the renderer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct GreyPage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;  // row by row, 0 black .. 255 white
};

// Reads a PGM or PNG file (told apart by their signatures). PNG colour is
// turned into grey by luminance and transparency is composed on white;
// samples deeper than 8 bits are scaled to 0..255. Throws std::runtime_error
// with a message naming the file on any error.
GreyPage ReadGreyPage(const std::string& path);
// The same for PGM bytes already in memory (name is used in messages).
GreyPage ParsePgm(const std::vector<uint8_t>& bytes, const std::string& name);
// True when the file starts with the PGM or PNG signature.
bool IsGreyPageFile(const std::string& path);

// Records that draw the page with its top-left pixel at (x, y): for each
// strip of rows a DL_SetY, a DL_SetX and a DL_Image record of 8 bits a pixel
// at its own size, each record group at most maxRecordBytes long (at least
// one row a strip). Throws std::runtime_error when the page is wider than an
// image record can hold (65535 pixels).
std::vector<std::vector<uint8_t>> GreyPageRecords(const GreyPage& page, int16_t x, int16_t y,
                                                  size_t maxRecordBytes);
