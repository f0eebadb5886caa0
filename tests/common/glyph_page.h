// A 1-bit page as the graphics driver records text: every connected group of
// black pixels becomes a glyph (identical groups share one definition) drawn
// with DL_DrawGlyph under ROP3 0x88 (black wherever the glyph or the page is
// black); groups too large for a glyph become runs of spans. The page's
// pixels from (left, top) land on frame pixel (0, 0); groups not wholly
// inside the width x height region are left out.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/common/corpus.h"

struct GlyphPage {
    std::vector<uint8_t> dl;     // the display list
    std::vector<uint8_t> image;  // what it draws: height rows of (width + 7) / 8 bytes, 1 = black
    uint32_t width = 0, height = 0;
    uint32_t glyphs = 0, draws = 0, spans = 0;
};

GlyphPage BuildGlyphPage(const CorpusPage& page, uint32_t left, uint32_t top, uint32_t width, uint32_t height);
