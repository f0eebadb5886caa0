// A small PDF writer for the tests: pages of a given size whose content is
// a PDF content stream, with the standard Helvetica font as /F1 and 8-bit
// grey images as /Im0, /Im1, ... Enough to make text, vector shapes, grey
// fills and photo-like images that poppler renders.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PdfImage {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> grey;  // rows of width bytes, 0 black .. 255 white
};

struct PdfPage {
    double width = 612, height = 792;  // points
    std::string content;               // the content stream
    std::vector<PdfImage> images;      // /Im0, /Im1, ...
    int rotate = 0;                    // /Rotate
};

// The bytes of a PDF file with these pages.
std::vector<uint8_t> PdfBytes(const std::vector<PdfPage>& pages);
void WritePdf(const std::string& path, const std::vector<PdfPage>& pages);
