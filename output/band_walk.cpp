// The walks over a page's bands that every page language shares: the page
// as drawn, the page rotated by 180 degrees, and the poster tiles.
#include <cstring>

#include "core/bands.h"
#include "core/memory.h"
#include "core/page.h"
#include "output/band_senders.h"
#include "output/page_framing.h"

void WalkNormalBands(PAGE* f, const BANDSINK& sink) {
    if (sink.pfBeginPage) sink.pfBeginPage(sink.pContext, f->usFrameStride);
    const uint16_t bands = PageBandCount(f);
    for (uint16_t i = 0; i < bands; ++i) {
        const uint8_t* band = CommittedBand(f, i);
        if (band != nullptr)
            sink.pfBand(sink.pContext, i, band, f->usBandHeightBase, f->usFrameStride, f->abBandPlain[i]);
    }
    if (sink.pfEndPage) sink.pfEndPage(sink.pContext);
}

// Output band N - 1 - i holds the bottom rows of frame band i, then the rest
// of frame band i - 1, all turned upside down; the last output band holds the
// top of frame band 0.
void WalkRotatedBands(PAGE* f, const BANDSINK& sink, uint8_t ubEmulation, uint16_t usRowBytes) {
    const uint16_t rows = f->usBandHeightBase;
    const uint16_t bands = PageBandCount(f);
    auto* buffer = static_cast<uint8_t*>(FbGlobalAllocPtr(GHND, static_cast<size_t>(rows) * usRowBytes));
    if (buffer == nullptr) {
        NotePageFault(f, kFaultBandWork);
        return;
    }
    if (sink.pfBeginPage) sink.pfBeginPage(sink.pContext, usRowBytes);
    uint8_t plain = 0;  // pattern-free mark of the band sent last
    for (int i = bands - 1; i >= 1; --i) {
        const uint8_t* band = CommittedBand(f, static_cast<uint32_t>(i));
        const uint8_t* above = CommittedBand(f, static_cast<uint32_t>(i - 1));
        if (band == nullptr && above == nullptr) continue;
        if (band != nullptr) plain = f->abBandPlain[i];
        CopyBandToExtBand180(f, band, above, buffer, rows, f->usFrameStride, usRowBytes, ubEmulation);
        sink.pfBand(sink.pContext, static_cast<uint16_t>(bands - 1 - i), buffer, rows, usRowBytes, plain);
    }
    if (const uint8_t* top = CommittedBand(f, 0); top != nullptr && bands > 0) {
        CopyBandToExtBand180(f, top, nullptr, buffer, rows, f->usFrameStride, usRowBytes, ubEmulation);
        sink.pfBand(sink.pContext, static_cast<uint16_t>(bands - 1), buffer, rows, usRowBytes,
                    f->abBandPlain[0]);
    }
    if (sink.pfEndPage) sink.pfEndPage(sink.pContext);
    FbGlobalFreeAddress(buffer);
}

namespace {

// Copies usBytes of the frame row starting at bit lBitOffset (which may lie
// before the row or reach past it: those bits are white).
void CopyRowBits(const uint8_t* row, uint32_t ulRowBytes, int64_t lBitOffset, uint8_t* out,
                 uint16_t usBytes) {
    const int64_t rowBits = 8 * static_cast<int64_t>(ulRowBytes);
    auto byteAt = [&](int64_t i) -> uint32_t {
        return i >= 0 && i < static_cast<int64_t>(ulRowBytes) ? row[i] : 0;
    };
    for (uint16_t j = 0; j < usBytes; ++j) {
        int64_t bit = lBitOffset + 8 * static_cast<int64_t>(j);
        if (bit + 8 <= 0 || bit >= rowBits) {
            out[j] = 0;
            continue;
        }
        int64_t q = bit >= 0 ? bit / 8 : -((-bit + 7) / 8);
        uint32_t m = static_cast<uint32_t>(bit - 8 * q);
        uint32_t v = (byteAt(q) << 8 | byteAt(q + 1)) << m;
        out[j] = static_cast<uint8_t>(v >> 8);
    }
}

}  // namespace

// Tile (a, k) of an n x n poster starts at frame row (C - V) x a, where C is
// the tile height and V the overlap, and at the tile column's byte moved back
// by k x ceil(V / 32) words, the row shifted right by V mod 32 bits. Its rows
// are gathered into bands of usBandHeightBase rows; a band is sent when it
// holds a black pixel, as band (row within the tile) / usBandHeightBase.
void WalkPosterTiles(PAGE* f, const BANDSINK& sink, uint8_t ubPosterSize) {
    const uint32_t n = PosterTilesPerSide(ubPosterSize);
    const uint32_t tileRows = PosterTileRows(ubPosterSize);
    if (n == 0 || f->usBandHeight == 0) return;
    const uint32_t tileHeight = f->ulFrameHeight / n;
    const uint16_t tileBytes = static_cast<uint16_t>(f->usFrameStride / n);
    const uint32_t overlap = f->usPosterOverlap;
    const uint16_t rows = f->usBandHeightBase;
    if (tileHeight == 0 || tileBytes == 0 || rows == 0) return;
    const size_t bandBytes = static_cast<size_t>(rows) * tileBytes;
    auto* buffer = static_cast<uint8_t*>(FbGlobalAllocPtr(GHND, bandBytes));
    if (buffer == nullptr) {
        NotePageFault(f, kFaultBandWork);
        return;
    }

    const int64_t step = static_cast<int64_t>(tileHeight) - overlap;
    for (uint32_t a = 0; a < tileRows; ++a) {
        for (uint32_t k = 0; k < n; ++k) {
            WriteHeaderData(f);
            if (sink.pfBeginPage) sink.pfBeginPage(sink.pContext, tileBytes);
            int64_t firstRow = step * a;
            if (firstRow < 0) firstRow = 0;
            const uint32_t column = a < kMaxPosterTiles && k < kMaxPosterTiles
                                        ? f->aPosterTile[a][k].usByteOffset
                                        : k * tileBytes;
            const int64_t startByte = static_cast<int64_t>(column) - 4 * static_cast<int64_t>(k) * ((overlap + 31) / 32);
            const int64_t bitOffset = 8 * startByte - overlap % 32;
            for (uint32_t t0 = 0; t0 < tileHeight; t0 += rows) {
                std::memset(buffer, 0, bandBytes);
                bool ink = false;
                for (uint32_t r = 0; r < rows && t0 + r < tileHeight;) {
                    const uint64_t frameRow = static_cast<uint64_t>(firstRow) + t0 + r;
                    if (frameRow >= f->ulFrameHeight) break;
                    const uint32_t renderBand = static_cast<uint32_t>(frameRow / f->usBandHeight);
                    const uint32_t inBand = static_cast<uint32_t>(frameRow % f->usBandHeight);
                    const uint8_t* band = CommittedBand(f, renderBand);
                    if (band == nullptr) {  // nothing drawn: skip the rest of the render band
                        r += f->usBandHeight - inBand;
                        continue;
                    }
                    uint8_t* out = buffer + static_cast<size_t>(r) * tileBytes;
                    CopyRowBits(band + static_cast<size_t>(inBand) * f->usFrameStride, f->usFrameStride,
                                bitOffset, out, tileBytes);
                    for (uint16_t j = 0; j < tileBytes && !ink; ++j) ink = out[j] != 0;
                    ++r;
                }
                if (ink)
                    sink.pfBand(sink.pContext, static_cast<uint16_t>(t0 / rows), buffer, rows, tileBytes, 0);
            }
            if (sink.pfEndPage) sink.pfEndPage(sink.pContext);
            WriteTailerData(f);
        }
    }
    FbGlobalFreeAddress(buffer);
}
