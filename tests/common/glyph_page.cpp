/*
 * Splits a page into connected groups of black pixels and records each as a glyph draw or as
 * spans, while painting the same pixels into a reference image. A scan in row order starts a flood
 * fill at each black pixel not yet seen. The group's bounding box then decides whether it is
 * dropped, keyed as a glyph bitmap or cut into runs. Glyph and span records gather in separate
 * lists, which are joined at the end behind their own raster operation.
 */
#include "tests/common/glyph_page.h"

#include <algorithm>
#include <map>
#include <utility>

#include "pipeline/dlrecord.h"

namespace {

constexpr uint32_t kMaxGlyphWidth = 256, kMaxGlyphRows = 256;

// The buffer leaves 16 bytes for the opcode and fields; only the n bytes really built are
// appended, so a length of 0 adds nothing.
void Put(std::vector<uint8_t>& dl, uint8_t op, std::vector<int64_t> values, const std::vector<uint8_t>& data = {}) {
    std::vector<uint8_t> out(16 + data.size());
    const size_t n = DLBuildRecord(out.data(), out.size(), op, values.data(), values.size(), data.data(), data.size());
    dl.insert(dl.end(), out.begin(), out.begin() + long(n));
}

}  // namespace

GlyphPage BuildGlyphPage(const CorpusPage& page, uint32_t left, uint32_t top, uint32_t width, uint32_t height) {
    GlyphPage g;
    g.width = width;
    g.height = height;
    const size_t outRow = (width + 7) / 8;
    g.image.assign(outRow * height, 0);
    // Pixels outside the page count as white, so the fill may probe neighbours over the edge: this
    // test comes before the lookup in seen and keeps that index in range.
    auto black = [&](int64_t x, int64_t y) {
        return x >= 0 && y >= 0 && x < int64_t(page.width) && y < int64_t(page.height) &&
               (page.bits[size_t(y) * page.rowBytes + size_t(x) / 8] & (0x80 >> (x % 8))) != 0;
    };
    std::vector<uint8_t> seen(size_t(page.width) * page.height, 0);
    std::map<std::vector<uint8_t>, int> ids;
    std::vector<uint8_t> glyphDraws, spanDraws;
    std::vector<std::pair<int32_t, int32_t>> stack, pixels;
    for (int64_t y0 = 0; y0 < int64_t(page.height); ++y0)
        for (int64_t x0 = 0; x0 < int64_t(page.width); ++x0) {
            if (seen[size_t(y0) * page.width + x0] || !black(x0, y0)) continue;
            // One group, 8-connected.
            pixels.clear();
            stack.assign(1, {int32_t(x0), int32_t(y0)});
            // A pixel is marked when it is pushed, not when it is popped; otherwise several
            // neighbours could push it and it would appear twice in the group.
            seen[size_t(y0) * page.width + x0] = 1;
            int32_t minX = int32_t(x0), maxX = minX, minY = int32_t(y0), maxY = minY;
            while (!stack.empty()) {
                auto [x, y] = stack.back();
                stack.pop_back();
                pixels.push_back({x, y});
                minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int64_t nx = x + dx, ny = y + dy;
                        if (!black(nx, ny) || seen[size_t(ny) * page.width + size_t(nx)]) continue;
                        seen[size_t(ny) * page.width + size_t(nx)] = 1;
                        stack.push_back({int32_t(nx), int32_t(ny)});
                    }
            }
            // Position of the group's box in the region. A group that crosses an edge is dropped
            // whole, before it reaches the image, so image and display list stay in step.
            const int64_t fx = int64_t(minX) - left, fy = int64_t(minY) - top;
            if (fx < 0 || fy < 0 || maxX - int64_t(left) >= int64_t(width) || maxY - int64_t(top) >= int64_t(height))
                continue;
            for (auto [x, y] : pixels) {
                const size_t ix = size_t(x - left), iy = size_t(y - top);
                g.image[iy * outRow + ix / 8] |= uint8_t(0x80 >> (ix % 8));
            }
            const uint32_t w = uint32_t(maxX - minX + 1), rows = uint32_t(maxY - minY + 1);
            // The limit of 4096 definitions is tested before the lookup, so once it is reached
            // every later group becomes spans, even one whose shape is already defined.
            if (w <= kMaxGlyphWidth && rows <= kMaxGlyphRows && ids.size() < 4096) {
                // Glyph rows are padded to 4 bytes: a width of 33 gives 64 / 32 * 4 = 8 bytes.
                const uint32_t stride = (w + 31) / 32 * 4;
                std::vector<uint8_t> key(4 + size_t(stride) * rows, 0);
                // The size is part of the key because bitmaps alone can coincide: a 40 x 1 bar and
                // a full row of 32 pixels above one of 8 both give five bytes 0xFF and three of
                // zero.
                key[0] = uint8_t(w), key[1] = uint8_t(w >> 8), key[2] = uint8_t(rows), key[3] = uint8_t(rows >> 8);
                for (auto [x, y] : pixels) {
                    const uint32_t bx = uint32_t(x - minX), by = uint32_t(y - minY);
                    key[4 + size_t(by) * stride + bx / 8] |= uint8_t(0x80 >> (bx % 8));
                }
                auto it = ids.find(key);
                if (it == ids.end()) {
                    const int id = int(ids.size());
                    it = ids.emplace(key, id).first;
                    // The definition goes into the list ahead of the group's first draw; its data
                    // leaves out the four size bytes of the key.
                    Put(glyphDraws, DL_DefineGlyph, {0, id, rows, w}, std::vector<uint8_t>(key.begin() + 4, key.end()));
                    ++g.glyphs;
                }
                Put(glyphDraws, DL_SetY, {fy});
                Put(glyphDraws, DL_SetX, {fx});
                Put(glyphDraws, DL_DrawGlyph, {it->second});
                ++g.draws;
                continue;
            }
            // Runs of the group's pixels, row by row.
            std::sort(pixels.begin(), pixels.end(),
                      [](auto a, auto b) { return a.second != b.second ? a.second < b.second : a.first < b.first; });
            // The fill leaves pixels in no useful order, so the sort above is what makes
            // neighbours in a run adjacent. The right end is one past the last pixel: pixels 5 to
            // 7 give 5 and 8.
            for (size_t i = 0; i < pixels.size();) {
                size_t j = i + 1;
                while (j < pixels.size() && pixels[j].second == pixels[i].second &&
                       pixels[j].first == pixels[j - 1].first + 1)
                    ++j;
                Put(spanDraws, DL_SetY, {pixels[i].second - int64_t(top)});
                Put(spanDraws, DL_SetX, {pixels[i].first - int64_t(left)});
                Put(spanDraws, DL_SetX2, {pixels[j - 1].first + 1 - int64_t(left)});
                Put(spanDraws, DL_Span, {});
                ++g.spans;
                i = j;
            }
        }
    Put(g.dl, DL_SetRopBrush, {0x88, 0x81000000});
    g.dl.insert(g.dl.end(), glyphDraws.begin(), glyphDraws.end());
    Put(g.dl, DL_SetRopBrush, {0xF0, 0x81000000});
    g.dl.insert(g.dl.end(), spanDraws.begin(), spanDraws.end());
    return g;
}
