// 1-bit pages for the host: PBM files read with libnetpbm (also gzip'd, as
// the corpus pages are), the display-list records that draw such a page into
// the frame, and the writers of decoded pages as PBM and PNG files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct BitmapPage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> bits;  // rows of (width + 7) / 8 bytes, 1 = black
    size_t RowBytes() const { return (width + 7) / 8; }
};

// True when the file starts with a PBM signature (P1, P4) or gzip's.
bool IsBitmapPageFile(const std::string& path);
// Reads a PBM file, plain or raw, gzip'd or not. Throws std::runtime_error
// with a message naming the file on any error.
BitmapPage ReadBitmapPage(const std::string& path);

// The records that draw the window (left, top, width x height) of the image
// at frame position (0, 0), every pixel enlarged to scale x scale: a
// DL_SetRopBrush (source copy), then for every strip of rows that holds a
// black pixel a DL_SetY, a DL_SetX and a DL_Bitmap of the strip's inked
// columns. Each chunk holds whole records and is at most maxChunkBytes long.
// Pixels of the window outside the image are white. Throws
// std::runtime_error when the scaled window passes the display list's
// 16-bit positions.
std::vector<std::vector<uint8_t>> BitmapPageRecords(const BitmapPage& page, int64_t left, int64_t top,
                                                    uint32_t width, uint32_t height, uint32_t scale,
                                                    size_t maxChunkBytes);

// Writers of 1-bit images (rows of (width + 7) / 8 bytes, 1 = black); throw
// std::runtime_error naming the file on failure.
void WritePbmFile(const std::string& path, uint32_t width, uint32_t height, const std::vector<uint8_t>& bits);
void WritePngFile(const std::string& path, uint32_t width, uint32_t height, const std::vector<uint8_t>& bits);
