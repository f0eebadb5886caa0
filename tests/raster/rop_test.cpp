// ROP3 selection, the word evaluators, and the runners proven against a
// per-pixel model written from the ROP3 truth table.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <random>
#include <vector>

#include "raster/brush.h"
#include "raster/rop.h"
#include "tests/common/raster_frame.h"

namespace {

// Windows polarity (1 = white) truth table: bit 4P + 2S + D.
int TruthTable(uint8_t rop, int p, int s, int d) { return (rop >> (4 * p + 2 * s + d)) & 1; }

// New ink pixel under Windows ROP rop from ink pixels (1 = black).
int InkResult(uint8_t rop, int p, int s, int d) { return 1 - TruthTable(rop, 1 - p, 1 - s, 1 - d); }

bool DependsOnP(uint8_t c) {
    for (int i = 0; i < 4; ++i)
        if (((c >> i) & 1) != ((c >> (i + 4)) & 1)) return true;
    return false;
}
bool DependsOnS(uint8_t c) {
    for (int i : {0, 1, 4, 5})
        if (((c >> i) & 1) != ((c >> (i + 2)) & 1)) return true;
    return false;
}

TEST(RopTables, OpTableIsTheInkPolarityCode) {
    const std::pair<uint8_t, uint8_t> rows[] = {{0x00, 0xFF}, {0x01, 0x7F}, {0x88, 0xEE},
                                                {0xCC, 0xCC}, {0xF0, 0xF0}, {0xFF, 0x00}};
    for (auto [c, v] : rows) EXPECT_EQ(OpTable[c], v) << int(c);
    for (int c = 0; c < 256; ++c)
        for (int i = 0; i < 8; ++i) {
            const int p = i >> 2, s = (i >> 1) & 1, d = i & 1;
            ASSERT_EQ((OpTable[c] >> i) & 1, InkResult(uint8_t(c), p, s, d)) << c << " bit " << i;
        }
}

TEST(RopTables, RunnerOfEveryCodeReadsWhatTheCodeDependsOn) {
    int counts[4] = {};
    for (int c = 0; c < 256; ++c) {
        const bool p = DependsOnP(uint8_t(c)), s = DependsOnS(uint8_t(c));
        const PFNRENDER want = p ? (s ? Run_DL_SHD : Run_DL_HD) : (s ? Run_DL_SD : Run_DL_D);
        EXPECT_EQ(pfFuncTable[c], want) << c;
        ++counts[p * 2 + s];
    }
    EXPECT_EQ(counts[0], 4);
    EXPECT_EQ(counts[1], 12);
    EXPECT_EQ(counts[2], 12);
    EXPECT_EQ(counts[3], 228);
    for (uint8_t c : {0x00, 0x55, 0xAA, 0xFF}) EXPECT_EQ(pfFuncTable[c], Run_DL_D);
    for (uint8_t c : {0x11, 0x22, 0x33, 0x44, 0x66, 0x77, 0x88, 0x99, 0xBB, 0xCC, 0xDD, 0xEE})
        EXPECT_EQ(pfFuncTable[c], Run_DL_SD);
    for (uint8_t c : {0x05, 0x0A, 0x0F, 0x50, 0x5A, 0x5F, 0xA0, 0xA5, 0xAF, 0xF0, 0xF5, 0xFA})
        EXPECT_EQ(pfFuncTable[c], Run_DL_HD);
}

TEST(RopTables, EdgeMasks) {
    for (int n = 0; n <= 32; ++n) {
        EXPECT_EQ(std::popcount(ulLeftMask[n]), n);
        EXPECT_EQ(uint64_t(ulLeftMask[n]) & (0xFFFFFFFFull >> n), 0u) << n;
    }
    for (int n = 0; n < 32; ++n) EXPECT_EQ(ulRightMask[n], 0xFFFFFFFFu >> n);
}

TEST(RopTables, NullBrushCodesNeverDependOnThePattern) {
    for (int c = 0; c < 256; ++c) EXPECT_FALSE(DependsOnP(aubRP_NullBrushRopTranslate[c])) << c;
    EXPECT_EQ(aubRP_NullBrushRopTranslate[0xF0], 0xAA);
    EXPECT_EQ(aubRP_NullBrushRopTranslate[0x0F], 0xAA);
    EXPECT_EQ(aubRP_NullBrushRopTranslate[0xCC], 0xCC);
    EXPECT_EQ(aubRP_NullBrushRopTranslate[0xFF], 0xFF);
}

TEST(RopEvaluators, MatchTheTruthTableOnEveryCode) {
    std::mt19937 rng(7);
    for (int c = 0; c < 256; ++c) {
        for (int k = 0; k < 4; ++k) {
            const uint32_t s = rng(), p = rng(), d = rng();
            uint32_t full = 0;  // ink code c applied per bit
            for (int b = 0; b < 32; ++b) {
                const int i = 4 * ((p >> b) & 1) + 2 * ((s >> b) & 1) + ((d >> b) & 1);
                full |= uint32_t((c >> i) & 1) << b;
            }
            const bool bp = DependsOnP(uint8_t(c)), bs = DependsOnS(uint8_t(c));
            EXPECT_EQ(SetSHD_ROP(uint8_t(c), s, p, d), bp && bs ? full : 0u) << c;
            if (!bp && bs) {
                EXPECT_EQ(SetSD_ROP(uint8_t(c & 0x0F), s, d), full) << c;
            }
            if (bp && !bs) {
                EXPECT_EQ(SetHD_ROP(uint8_t(c & 0x33), p, d), full) << c;
            }
            EXPECT_EQ(SetRopImg(uint8_t(c), s, p, d), full) << c;
        }
    }
    // Codes that ignore the second operand give 0.
    for (uint8_t c : {0, 5, 10, 15, 0x17}) EXPECT_EQ(SetSD_ROP(c, 0x1234, 0xFFFF0000u), 0u) << int(c);
    for (uint8_t c : {0x00, 0x11, 0x22, 0x33, 0x04}) EXPECT_EQ(SetHD_ROP(c, 0x1234, 0xFFFF0000u), 0u) << int(c);
    EXPECT_EQ(SetSD_ROP(0x99, 0xF0F0F0F0u, 0xFF00FF00u), SetSD_ROP(9, 0xF0F0F0F0u, 0xFF00FF00u));
}

// ------------------------------------------------------------ with a frame

// A span record as a caller fills it.
RENDERREC Span(uint16_t top, uint16_t left, uint16_t right, uint16_t rows, const uint8_t* source = nullptr) {
    RENDERREC rec{};
    rec.usTop = top;
    rec.usLeft = left;
    rec.usRight = right;
    rec.usRows = rows;
    rec.lpSource = source;
    rec.bPlainBand = 1;
    return rec;
}

class RopFrameTest : public RasterFrameTest {};

TEST_F(RopFrameTest, BrushFoldingSelectsCodeAndRunner) {
    OpenFrame();
    struct Case {
        uint8_t rop;
        uint32_t brush;
        uint8_t effective;
        PFNRENDER runner;
    } cases[] = {
        {0xF0, 0x81000000, 0x00, Run_DL_D},  // pattern copy with solid black: set black
        {0xF0, 0x87000000, 0x00, Run_DL_D},
        {0xF0, 0x81FF0000, 0xFF, Run_DL_D},  // with solid white: clear
        {0xF0, 0x87FFFFFF, 0xFF, Run_DL_D},
        {0xF0, 0x86000000, 0xAA, Run_DL_D},  // null brush: page unchanged
        {0x0F, 0x86000000, 0xAA, Run_DL_D},
        {0xB8, 0x81000000, 0x88, Run_DL_SD},
        {0xF0, 0x81800000, 0xF0, Run_DL_HD},  // a grey keeps its pattern
        {0xB8, 0x85000002, 0xB8, Run_DL_SHD},
    };
    for (const Case& c : cases) {
        FrameSelectRopBrush(lpFrame, c.rop, c.brush);
        EXPECT_EQ(f->ubRop, c.rop);
        EXPECT_EQ(f->ubRopEffective, c.effective) << std::hex << int(c.rop) << " " << c.brush;
        EXPECT_EQ(f->pfRenderFunc, c.runner) << std::hex << int(c.rop) << " " << c.brush;
        EXPECT_EQ(f->ubRopCode, OpTable[c.effective]);
        EXPECT_EQ(f->sPenPhase, -1);
    }
    // The vector path keeps the effective code only.
    FrameSelectRopBrush(lpFrame, 0xCC, 0x81800000);
    const PFNRENDER before = f->pfRenderFunc;
    const uint8_t code = f->ubRopCode;
    f->bVectorPath = 1;
    FrameSelectRopBrush(lpFrame, 0xF0, 0x86000000);
    EXPECT_EQ(f->ubRopEffective, 0xAA);
    EXPECT_EQ(f->ubRop, 0xF0);
    EXPECT_EQ(f->pfRenderFunc, before);
    EXPECT_EQ(f->ubRopCode, code);
    FrameSelectRopBrush(lpFrame, 0xF0, 0x81000000);
    EXPECT_EQ(f->ubRopEffective, 0xF0) << "no folding on the vector path";
}

// The property test: every code, with and without source and pattern, at
// the edge positions of words, patterns and bands, through DoRender against
// the per-pixel model.
TEST_F(RopFrameTest, RunnersMatchThePerPixelModel) {
    OpenFrame({.usStride = 24, .ulRows = 48, .usBandHeight = 8});  // 192 pixels a row
    CommitAll();
    std::mt19937 rng(1234);
    std::vector<uint8_t> pattern(kPatternBytes);
    for (uint8_t& b : pattern) b = uint8_t(rng());

    struct Geometry {
        uint16_t top, left, right, rows;
        uint8_t bLeft;
    };
    std::vector<Geometry> geometries = {
        {3, 3, 9, 2, 0},       // inside one word
        {0, 31, 32, 1, 0},     // one pixel at the end of a word
        {5, 31, 33, 3, 0},     // crossing a word boundary by one pixel
        {6, 29, 70, 4, 0},     // crossing two boundaries
        {7, 40, 64, 3, 0},     // ending on a word boundary
        {2, 32, 96, 2, 0},     // whole words
        {1, 90, 100, 2, 0},    // across the pattern's right edge
        {9, 5, 185, 2, 0},     // most of a row
        {20, 150, 230, 2, 0},  // beyond the right edge of the frame: clipped
        {44, 10, 50, 4, 0},    // ending on the frame's last row
        {45, 10, 50, 4, 0},    // reaching beyond the last row: dropped
        {5, 17, 61, 12, 0},    // rows crossing two band boundaries
        // Spans starting on a word: inner words in pairs, and one left over.
        {4, 0, 192, 2, 0},     // the whole row: four inner words
        {8, 64, 190, 3, 0},    // two inner words, ending inside a word
        {12, 32, 161, 2, 0},   // three inner words
        {14, 0, 192, 2, 32},   // skip of a whole word: three inner words
        {16, 96, 133, 9, 0},   // one inner word, rows crossing bands
    };
    for (uint8_t skip = 1; skip < 32; ++skip) geometries.push_back({uint16_t(skip), 33, 120, 2, skip});
    geometries.push_back({30, 64, 80, 2, 16});  // skip leaving exactly nothing: 64 + 16 = 80
    geometries.push_back({30, 0, 160, 1, 200});  // skip past the right edge
    geometries.push_back({31, 0, 190, 2, 40});   // skip of more than a word

    int cases = 0;
    for (int rop = 0; rop < 256; ++rop) {
        for (int variant = 0; variant < 8; ++variant) {
            // Direct: the runner called the way line drawing does, on a record
            // it filled itself (the left skip kept; only source runners skip).
            const bool withSource = variant & 1, withPattern = variant & 2, direct = variant & 4;
            for (const Geometry& g : geometries) {
                if (direct && uint32_t(g.top) + g.rows > f->ulFrameHeight) continue;
                // Random destination, source and pattern phase.
                for (uint32_t i = 0; i < f->ulPageBytes; i += 4) {
                    const uint32_t v = rng();
                    std::memcpy(f->lpFrameBuffer + i, &v, 4);
                }
                const uint32_t srcWords = (g.right - g.left + 31) / 32;
                std::vector<uint8_t> source(size_t(srcWords) * 4 * g.rows);
                for (uint8_t& b : source) b = uint8_t(rng());
                const std::vector<uint8_t> before(f->lpFrameBuffer, f->lpFrameBuffer + f->ulPageBytes);

                f->lpCurPattern = withPattern ? pattern.data() : nullptr;
                FrameSelectRopBrush(lpFrame, uint8_t(rop), 0x91000000);
                RENDERREC rec{};
                rec.usTop = g.top;
                rec.usLeft = g.left;
                rec.usRight = g.right;
                rec.usRows = g.rows;
                rec.lpSource = withSource ? source.data() : nullptr;
                rec.bLeft = g.bLeft;
                rec.bPlainBand = 1;
                const bool needP = DependsOnP(uint8_t(rop)), needS = DependsOnS(uint8_t(rop));
                uint32_t skip = g.bLeft;
                if (direct) {
                    rec.usSrcWords = uint16_t(srcWords);
                    rec.usStride = f->usFrameStride;
                    rec.usPatRow = g.top % 96;
                    rec.lpPattern = f->lpCurPattern;
                    rec.lpDest = f->lpFrameBuffer + g.top * f->usFrameStride + 4 * (g.left / 32);
                    rec.ubCode = f->ubRopCode;
                    f->pfRenderFunc(&rec);
                    if (!needS) skip = 0;
                } else {
                    DoRender(lpFrame, &rec);
                }

                const bool drawn = (!needP || withPattern) && (!needS || withSource) &&
                                   uint32_t(g.top) + g.rows <= f->ulFrameHeight;
                const uint32_t right = std::min<uint32_t>(g.right, Width());
                const auto bit = [](const uint8_t* row, uint32_t x) { return (row[x / 8] >> (7 - x % 8)) & 1; };
                for (uint32_t y = 0; y < f->ulFrameHeight; ++y) {
                    const uint8_t* now = f->lpFrameBuffer + size_t(y) * f->usFrameStride;
                    const uint8_t* was = before.data() + size_t(y) * f->usFrameStride;
                    const bool inRows = y >= g.top && y < uint32_t(g.top) + g.rows;
                    if (!inRows || !drawn) {
                        ASSERT_EQ(std::memcmp(now, was, f->usFrameStride), 0)
                            << "rop " << rop << " variant " << variant << " top " << g.top << ": row " << y;
                        continue;
                    }
                    for (uint32_t x = 0; x < Width(); ++x) {
                        int want = bit(was, x);
                        if (x >= g.left + skip && x < right) {
                            const uint32_t j = x - g.left, i = y - g.top;
                            const int s = withSource
                                              ? (source[(i * srcWords + j / 32) * 4 + (j % 32) / 8] >> (7 - j % 8)) & 1
                                              : 0;
                            const uint32_t px = x % 96, py = y % 96;
                            const int p = withPattern ? (pattern[py * 12 + px / 8] >> (7 - px % 8)) & 1 : 0;
                            want = InkResult(uint8_t(rop), p, s, want);
                        }
                        if (bit(now, x) != want) {
                            ADD_FAILURE() << "rop " << rop << " source " << withSource << " pattern "
                                          << withPattern << " span " << g.left << ".." << g.right
                                          << " skip " << int(g.bLeft) << " top " << g.top
                                          << ": pixel (" << x << ", " << y << ")";
                            return;
                        }
                    }
                }
                ++cases;
            }
        }
    }
    EXPECT_EQ(cases, 256 * 4 * (2 * int(geometries.size()) - 1));
}

TEST_F(RopFrameTest, WorkedExamples) {
    OpenFrame({.usStride = 32, .ulRows = 256, .usBandHeight = 16});
    CommitAll();
    // A glyph row 1100 0011 over a page half black: 0xCC copies it, 0x88
    // (source AND destination, Windows polarity) adds its ones.
    const uint8_t glyph[4] = {0xC3, 0, 0, 0};
    struct GlyphCase {
        uint8_t rop;
        uint8_t want;
    } glyphCases[] = {{0xCC, 0xC3}, {0x88, 0xCF}};
    for (const GlyphCase& c : glyphCases) {
        f->lpFrameBuffer[0] = 0x0F;
        FrameSelectRopBrush(lpFrame, c.rop, 0x81000000);
        RENDERREC rec = Span(0, 0, 8, 1, glyph);
        EXPECT_EQ(DoRender(lpFrame, &rec), 0);
        EXPECT_EQ(f->lpFrameBuffer[0], c.want) << int(c.rop);
    }
    // With the solid brushes the pattern copy sets black or clears.
    struct FillCase {
        uint32_t brush;
        int want;
    } fills[] = {{0x81000000, 1}, {0x81FF0000, 0}};
    for (const FillCase& c : fills) {
        FrameSelectRopBrush(lpFrame, 0xF0, c.brush);
        RENDERREC rec = Span(10, 31, 33, 1);
        DoRender(lpFrame, &rec);
        EXPECT_EQ(Pixel(30, 10), 0);
        EXPECT_EQ(Pixel(31, 10), c.want);
        EXPECT_EQ(Pixel(32, 10), c.want);
        EXPECT_EQ(Pixel(33, 10), 0);
    }
    // A pattern fill at x 90..100 of row 200 reads pattern row 8, columns
    // 90..95 then 0..3.
    std::vector<uint8_t> pattern(kPatternBytes, 0);
    pattern[8 * 12 + 11] = 0x05;  // columns 93, 95
    pattern[8 * 12 + 0] = 0x90;   // columns 0, 3
    f->lpCurPattern = pattern.data();
    FrameSelectRopBrush(lpFrame, 0xF0, 0x91000000);
    RENDERREC rec = Span(200, 90, 100, 1);
    DoRender(lpFrame, &rec);
    for (uint32_t x = 88; x < 102; ++x)
        EXPECT_EQ(Pixel(x, 200), x == 93 || x == 95 || x == 96 || x == 99) << x;
}

TEST_F(RopFrameTest, BandsCommittedAreTheOnesTheRecordTouches) {
    OpenFrame({.usStride = 16, .ulRows = 64, .usBandHeight = 8});
    struct Case {
        const char* name;
        uint16_t top, rows;
        uint32_t brush;
        uint8_t rop;
        std::vector<int> committed;  // bands
        int plain;                   // mark of the first band
    } cases[] = {
        {"ends on a band boundary", 8, 8, 0x81000000, 0xF0, {1}, 1},
        {"crosses into the next band", 12, 8, 0x81000000, 0xF0, {1, 2}, 1},
        {"ends on the frame's last row", 60, 4, 0x81000000, 0xF0, {7}, 1},
        {"reaches beyond the frame", 60, 5, 0x81000000, 0xF0, {}, 1},
        {"grey pattern fill", 0, 1, 0x81800000, 0xF0, {0}, 0},
    };
    for (const Case& c : cases) {
        for (int b = 0; b < 8; ++b) {
            if (f->alpBand[b]) VirtualFree(f->alpBand[b], f->ulBandBytes, MEM_DECOMMIT);
            f->abBandCommitted[b] = 0;
            f->alpBand[b] = nullptr;
        }
        Frame_prhMAPuid(lpFrame, c.brush);
        FrameSelectRopBrush(lpFrame, c.rop, c.brush);
        RENDERREC rec = Span(c.top, 4, 40, c.rows);
        DoRender(lpFrame, &rec);
        std::vector<int> committed;
        for (int b = 0; b < 8; ++b)
            if (f->abBandCommitted[b]) committed.push_back(b);
        EXPECT_EQ(committed, c.committed) << c.name;
        if (!c.committed.empty()) {
            EXPECT_EQ(f->abBandPlain[c.committed[0]], c.plain) << c.name;
            if (c.brush == 0x81000000) {
                EXPECT_EQ(Pixel(4, c.top + c.rows - 1), 1) << c.name;
            }
        }
    }
}

TEST_F(RopFrameTest, CommitFailureDrawsNothingAndLaterRecordsRetry) {
    OpenFrame();
    FrameSelectRopBrush(lpFrame, 0xF0, 0x81000000);
    RENDERREC rec = Span(4, 0, 16, 8);  // bands 0 and 1
    PkTestFailNth(PkFail::Commit, 2);
    DoRender(lpFrame, &rec);
    EXPECT_EQ(f->abBandCommitted[0], 1);
    EXPECT_EQ(Pixel(0, 4), 0) << "nothing drawn";
    rec = Span(4, 0, 16, 8);
    DoRender(lpFrame, &rec);
    EXPECT_EQ(Pixel(0, 4), 1);
    EXPECT_EQ(Pixel(15, 11), 1);
}

}  // namespace
