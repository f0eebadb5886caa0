#include "source/page_builder.h"

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/bytes.h"
#include "pipeline/dlrecord.h"

namespace {

constexpr uint32_t kStripRows = 128;
constexpr uint32_t kTilePixels = 256;
constexpr uint32_t kOrBlockRows = 16;          // grey is found per tile of a strip
constexpr size_t kRecordFixedBytes = 3 + 3 + 13;  // DL_SetY, DL_SetX, the bitmap or image header
constexpr uint8_t kRopSourceCopy = 0xCC;
constexpr uint8_t kRopSourceOverDest = 0x88;  // black wherever the source or the frame is black

constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
constexpr uint64_t kHigh = 0x8080808080808080ull;

uint64_t Load64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

uint64_t LoadBE64(const uint8_t* p) { return __builtin_bswap64(Load64(p)); }
void StoreBE64(uint8_t* p, uint64_t v) {
    v = __builtin_bswap64(v);
    std::memcpy(p, &v, 8);
}

// acc[i] |= src[i] for n bytes.
void OrInto(uint8_t* acc, const uint8_t* src, size_t n) {
    size_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= n; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(acc + i));
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(acc + i), _mm_or_si128(a, v));
    }
#endif
    for (; i + 8 <= n; i += 8) {
        const uint64_t v = Load64(acc + i) | Load64(src + i);
        std::memcpy(acc + i, &v, 8);
    }
    for (; i < n; ++i) acc[i] |= src[i];
}

// Nonzero when one of the n bytes at p is.
uint64_t AnyIn(const uint8_t* p, size_t n) {
    size_t i = 0;
    uint64_t any = 0;
#if defined(__SSE2__)
    __m128i v = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) v = _mm_or_si128(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
    any = uint64_t(_mm_cvtsi128_si64(v)) | uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(v, v)));
#endif
    for (; i + 8 <= n; i += 8) any |= Load64(p + i);
    for (; i < n; ++i) any |= p[i];
    return any;
}

// Bit k of the result (most significant first) is set when byte k of the 8
// grey pixels at p is 0 (black).
uint8_t BlackBits(const uint8_t* p) {
    const uint64_t w = Load64(p);
    const uint64_t zero = ~(((w & kLow7) + kLow7) | w) & kHigh;
    return static_cast<uint8_t>(((zero >> 7) * 0x8040201008040201ull) >> 56);
}

// Nonzero when one of the 8 grey pixels at p is neither black nor white.
uint64_t GreyIn(const uint8_t* p) {
    const uint64_t w = Load64(p);
    return (w & kLow7) ^ (((w & kHigh) >> 7) * 0x7F);
}

void Put16(std::vector<uint8_t>& v, uint8_t op, uint16_t value) {
    v.push_back(op);
    AppendLE(v, value, 2);
}

void PutHeader(std::vector<uint8_t>& v, uint8_t op, uint8_t b1, uint8_t b2, uint16_t rows, uint16_t width,
               bool image) {
    v.push_back(op);
    const size_t at = v.size();
    v.resize(at + 12, 0);
    v[at] = b1;
    v[at + 1] = b2;
    PutLE16(&v[at + 4], rows);
    PutLE16(&v[at + 6], width);
    if (image) {  // destination size = source size
        PutLE16(&v[at + 8], rows);
        PutLE16(&v[at + 10], width);
    }
}

}  // namespace

struct PageBuilder::State {
    RecordSink sink;
    SourceStatus status;
    bool open = false;

    // The page.
    uint32_t srcWidth = 0, srcHeight = 0;
    PixelFormat format = PixelFormat::Bits1;
    PagePlacement place;
    uint32_t rowsIn = 0;  // source rows pushed
    bool scaled = false;
    std::vector<uint32_t> colLo, colHi;  // scaled: source columns of frame column cx0 + j
    std::vector<uint8_t> srcRow;         // a source row with 8 white bytes either side
    std::vector<uint8_t> acc;            // scaled: source rows dropped by a reduction, combined
    bool accUsed = false;

    // The frame and the strip being collected.
    uint32_t frameW = 0, frameH = 0;
    size_t bitsBytes = 0;  // bytes of a 1-bit frame row (whole 64-bit words)
    size_t greyBytes = 0;  // bytes of a grey frame row (whole 8-byte groups)
    uint32_t tiles = 0;
    uint32_t nextRow = 0;    // frame row the next produced row is
    uint32_t stripTop = 0;   // frame row of pending row 0
    uint32_t pending = 0;    // rows collected from stripTop on
    uint32_t whiteRun = 0;   // pending white rows not yet written into the buffers
    std::vector<uint8_t> bits, grey, tileGrey;  // kStripRows rows each
    std::vector<uint8_t> rowInk;                // per pending row: it holds black
    // Where a pending 1-bit row lies: in `bits`, nowhere (white), or still
    // in the caller's rows (placed only when its strip is emitted, straight
    // into the chunk; such rows never outlive the PushRows call).
    enum class Lies : uint8_t { Bits, White, Caller };
    std::vector<Lies> rowLies;
    std::vector<const uint8_t*> rowSrc;  // per pending row that lies in the caller's rows
    // The caller's rows of the strip or'ed together as they are taken, in
    // blocks of kOrBlockRows pending rows, so that the rows left over when
    // a strip is cut keep theirs.
    std::vector<uint8_t> srcOr;          // kOrBlocks blocks of orBytes
    size_t orBytes = 0;                  // a source row's bytes, whole 64-bit words
    uint32_t orRows[kStripRows / kOrBlockRows] = {};  // rows in each block
    std::vector<uint8_t> orSum, orRow;   // the blocks or'ed, and that placed on the frame
    int64_t visFrom = 0, visTo = 0;      // source bits of a row that land on the frame
    bool leaveInPlace = false;           // rows of this call may stay in the caller's memory
    std::vector<uint64_t> inked;                // the strip's rows or'ed together
    // The chunk being built: in the sink's room, else in `own`.
    std::vector<uint8_t> own, record;
    uint8_t* chunk = nullptr;
    bool inRoom = false;
    size_t used = 0;
    uint8_t rop = kRopSourceCopy;

    SourceStatus Fail(SourceCode c, std::string m) {
        if (status.ok()) status = SourceStatus::Fail(c, std::move(m));
        open = false;
        return status;
    }

    uint32_t StripLength() const { return std::min(kStripRows, frameH - stripTop); }

    bool Flush() {
        if (used == 0) return true;
        if (!(inRoom ? sink.PutRoom(chunk, used) : sink(chunk, used))) {
            Fail(SourceCode::SinkFailed, "the record sink refused a chunk");
            return false;
        }
        used = 0;
        chunk = nullptr;
        return true;
    }

    // `bytes` more bytes of the chunk, to be written at the pointer given.
    uint8_t* Grow(size_t bytes) {
        if (chunk == nullptr) {
            chunk = sink.Room(kMaxChunkBytes);
            inRoom = chunk != nullptr;
            if (!inRoom) chunk = own.data();
        }
        uint8_t* at = chunk + used;
        used += bytes;
        return at;
    }

    bool Add(const std::vector<uint8_t>& rec) {
        if (used + rec.size() > kMaxChunkBytes && !Flush()) return false;
        std::memcpy(Grow(rec.size()), rec.data(), rec.size());
        return true;
    }

    bool SetRop(uint8_t r) {
        if (rop == r) return true;
        rop = r;
        return Add({DL_SetRop, r});
    }

    uint8_t* BitsRow(uint32_t i) { return bits.data() + size_t{i} * bitsBytes; }
    uint8_t* GreyRow(uint32_t i) { return grey.data() + size_t{i} * greyBytes; }
    uint8_t* TileRow(uint32_t i) { return tileGrey.data() + size_t{i} * tiles; }

    // Writes the white rows counted in whiteRun into the buffers.
    void MaterialiseWhite() {
        for (; whiteRun > 0; --whiteRun, ++pending) {
            rowInk[pending] = 0;
            if (format == PixelFormat::Bits1) {
                rowLies[pending] = Lies::White;
                continue;
            }
            rowLies[pending] = Lies::Bits;
            std::memset(BitsRow(pending), 0, bitsBytes);
            std::memset(GreyRow(pending), 0xFF, greyBytes);
            std::memset(TileRow(pending), 0, tiles);
        }
    }

    // Places the pending rows that still lie in the caller's rows into
    // `bits`, before those rows go away.
    void KeepCallerRows() {
        for (uint32_t r = 0; r < pending; ++r)
            if (rowLies[r] == Lies::Caller) {
                PlaceBits(BitsRow(r), rowSrc[r]);
                rowLies[r] = Lies::Bits;
            }
        ClearOr(0);  // every pending row is in `bits` now
    }

    uint8_t* OrBlock(uint32_t b) { return srcOr.data() + b * orBytes; }

    // Empties the blocks from `from` on.
    void ClearOr(uint32_t from) {
        for (uint32_t b = from; b < kStripRows / kOrBlockRows; ++b)
            if (orRows[b] != 0) {
                std::memset(OrBlock(b), 0, orBytes);
                orRows[b] = 0;
            }
    }

    // Takes the caller's row at `src` as pending row `slot`: or'ed into its
    // block (its pads and the columns off the frame are dropped when the
    // blocks are placed); true when it has black on the frame.
    bool TakeCallerRow(uint32_t slot, const uint8_t* src) {
        const uint32_t b = slot / kOrBlockRows;
        ++orRows[b];
        OrInto(OrBlock(b), src, PackedRowBytes(format, srcWidth));
        return VisibleInk(src) != 0;
    }

    // The blocks again for the `left` pending rows once the strip's first
    // `rows` rows were sent: moved down when the cut falls between blocks,
    // else or'ed anew.
    void RestartOr(uint32_t rows, uint32_t left) {
        constexpr uint32_t blocks = kStripRows / kOrBlockRows;
        if (left == 0) return ClearOr(0);
        if (rows % kOrBlockRows == 0) {
            const uint32_t by = rows / kOrBlockRows;
            for (uint32_t b = 0; b + by < blocks; ++b) {
                if (orRows[b] == 0 && orRows[b + by] == 0) continue;
                std::memcpy(OrBlock(b), OrBlock(b + by), orBytes);
                orRows[b] = orRows[b + by];
            }
            ClearOr(blocks - by);
            return;
        }
        ClearOr(0);
        for (uint32_t r = 0; r < left; ++r)
            if (rowLies[r] == Lies::Caller) TakeCallerRow(r, rowSrc[r]);
    }

    // Nonzero when the source row at `src` has black on the frame.
    uint64_t VisibleInk(const uint8_t* src) const {
        if (visTo <= visFrom) return 0;
        const int64_t b0 = visFrom / 8, b1 = (visTo - 1) / 8;  // first and last byte
        const uint8_t m0 = static_cast<uint8_t>(0xFF >> (visFrom % 8));
        const uint8_t m1 = static_cast<uint8_t>(0xFF00 >> ((visTo - 1) % 8 + 1));
        if (b0 == b1) return src[b0] & m0 & m1;
        return (src[b0] & m0) | (src[b1] & m1) | AnyIn(src + b0 + 1, size_t(b1 - b0 - 1));
    }

    // Counts the next frame row: a white one, or the one just placed in Slot().
    bool TakeRow(bool white) {
        ++nextRow;
        if (white) {
            ++whiteRun;
        } else {
            ++pending;
        }
        if (pending + whiteRun == StripLength()) return EmitStrip();
        return true;
    }

    // The slot for the next non-white frame row.
    uint32_t Slot() {
        MaterialiseWhite();
        return pending;
    }

    // Emits the strip from stripTop: its inked columns over all its rows, cut
    // to fewer rows when a record would not fit a chunk.
    bool EmitStrip() {
        const uint32_t length = StripLength();
        if (pending == 0) {  // white rows only
            stripTop += length;
            whiteRun = 0;
            ClearOr(0);
            return true;
        }
        MaterialiseWhite();
        // Inked bytes over the strip, a 64-bit word at a time.
        const size_t words = bitsBytes / 8;
        inked.assign(words, 0);
        for (uint32_t r = 0; r < length; ++r) {
            if (!rowInk[r] || rowLies[r] != Lies::Bits) continue;
            const uint8_t* row = BitsRow(r);
            for (size_t w = 0; w < words; ++w) inked[w] |= Load64(row + 8 * w);
        }
        bool callerRows = false;  // the caller's rows, or'ed as they were taken
        for (uint32_t b = 0; b < kStripRows / kOrBlockRows; ++b) {
            if (orRows[b] == 0) continue;
            if (!callerRows) std::memset(orSum.data(), 0, orBytes);
            callerRows = true;
            OrInto(orSum.data(), OrBlock(b), orBytes);
        }
        if (callerRows) {
            PlaceBits(orRow.data(), orSum.data());
            for (size_t w = 0; w < words; ++w) inked[w] |= Load64(orRow.data() + 8 * w);
        }
        int64_t minByte = -1, maxByte = -1;
        for (size_t w = 0; w < words; ++w) {
            if (inked[w] == 0) continue;
            if (minByte < 0) minByte = int64_t(8 * w) + __builtin_ctzll(inked[w]) / 8;
            maxByte = int64_t(8 * w) + 7 - __builtin_clzll(inked[w]) / 8;
        }
        bool anyGrey = false;
        if (format == PixelFormat::Grey8)
            for (uint32_t r = 0; r < length && !anyGrey; ++r)
                for (uint32_t t = 0; t < tiles && !anyGrey; ++t) anyGrey = TileRow(r)[t] != 0;
        if (minByte < 0 && !anyGrey) {
            stripTop += length;
            pending = 0;
            ClearOr(0);
            return true;
        }
        uint32_t rows = length;
        uint32_t x0 = 0, bitmapWidth = 0;
        size_t stride = 0;
        if (minByte >= 0) {
            x0 = static_cast<uint32_t>(minByte / 4 * 32);
            const uint32_t x1 = std::min<uint32_t>(frameW, static_cast<uint32_t>((maxByte / 4 + 1) * 32));
            bitmapWidth = x1 - x0;
            stride = (bitmapWidth + 31) / 32 * 4;
            while (rows > 1 && kRecordFixedBytes + rows * stride > kMaxChunkBytes) rows /= 2;
        }
        if (anyGrey && !EmitGrey(rows)) return false;
        if (minByte >= 0) {
            if (anyGrey && !SetRop(kRopSourceOverDest)) return false;
            record.clear();
            Put16(record, DL_SetY, static_cast<uint16_t>(stripTop));
            Put16(record, DL_SetX, static_cast<uint16_t>(x0));
            PutHeader(record, DL_Bitmap, 0, 0, static_cast<uint16_t>(rows), static_cast<uint16_t>(bitmapWidth), false);
            // The rows are copied once, from the strip into the chunk.
            const size_t head = record.size();
            if (used + head + rows * stride > kMaxChunkBytes && !Flush()) return false;
            uint8_t* const at = Grow(head + rows * stride);
            std::memcpy(at, record.data(), head);
            for (uint32_t r = 0; r < rows; ++r) {
                uint8_t* dst = at + head + r * stride;
                switch (rowLies[r]) {
                    case Lies::Bits: std::memcpy(dst, BitsRow(r) + x0 / 8, stride); break;
                    case Lies::White: std::memset(dst, 0, stride); break;
                    case Lies::Caller: PlaceBytes(dst, rowSrc[r], x0 / 8, stride); break;
                }
            }
        }
        // The rows after the emitted ones start the next strip.
        const uint32_t left = pending - rows;
        if (left > 0) {
            if (std::find(rowLies.begin() + rows, rowLies.begin() + pending, Lies::Bits) != rowLies.begin() + pending)
                std::memmove(BitsRow(0), BitsRow(rows), left * bitsBytes);
            std::memmove(rowInk.data(), rowInk.data() + rows, left);
            std::memmove(rowLies.data(), rowLies.data() + rows, left * sizeof(Lies));
            std::memmove(rowSrc.data(), rowSrc.data() + rows, left * sizeof(const uint8_t*));
            if (format == PixelFormat::Grey8) {
                std::memmove(GreyRow(0), GreyRow(rows), left * greyBytes);
                std::memmove(TileRow(0), TileRow(rows), size_t{left} * tiles);
            }
        }
        stripTop += rows;
        pending = left;
        RestartOr(rows, left);
        if (pending > 0 && pending == StripLength()) return EmitStrip();
        return true;
    }

    // The grey tiles of the strip's first `rows` rows as 8-bit image records.
    bool EmitGrey(uint32_t rows) {
        for (uint32_t t = 0; t < tiles; ++t) {
            bool isGrey = false;
            for (uint32_t r = 0; r < rows && !isGrey; ++r) isGrey = TileRow(r)[t] != 0;
            if (!isGrey) continue;
            if (!SetRop(kRopSourceCopy)) return false;
            const uint32_t x = t * kTilePixels, w = std::min(kTilePixels, frameW - x);
            const size_t rowBytes = (w + 3) & ~size_t{3};
            record.clear();
            Put16(record, DL_SetY, static_cast<uint16_t>(stripTop));
            Put16(record, DL_SetX, static_cast<uint16_t>(x));
            PutHeader(record, DL_Image, 0, 8, static_cast<uint16_t>(rows), static_cast<uint16_t>(w), true);
            const size_t at = record.size();
            record.resize(at + rows * rowBytes, 0xFF);
            for (uint32_t r = 0; r < rows; ++r) std::memcpy(&record[at + r * rowBytes], GreyRow(r) + x, w);
            if (!Add(record)) return false;
        }
        return true;
    }

    // Marks row `slot` inked or not and fills its tile flags and (grey) its bits.
    void FinishRow(uint32_t slot) {
        uint8_t* b = BitsRow(slot);
        if (format == PixelFormat::Grey8) {
            const uint8_t* g = GreyRow(slot);
            uint8_t* tile = TileRow(slot);
            for (size_t i = 0; i < greyBytes / 8; ++i) b[i] = BlackBits(g + 8 * i);
            std::memset(b + greyBytes / 8, 0, bitsBytes - greyBytes / 8);
            for (uint32_t t = 0; t < tiles; ++t) {
                const size_t end = std::min<size_t>(greyBytes, size_t{t + 1} * kTilePixels);
                uint64_t any = 0;
                for (size_t i = size_t{t} * kTilePixels; i < end; i += 8) any |= GreyIn(g + i);
                tile[t] = any != 0;
            }
        }
        uint64_t any = 0;
        for (size_t i = 0; i < bitsBytes; i += 8) any |= Load64(b + i);
        rowInk[slot] = any != 0;
    }

    // Frame row from the source row at `src` (the caller's row), at scale 1.
    void PlaceRow1(uint32_t slot, const uint8_t* src) {
        if (format == PixelFormat::Bits1) {
            PlaceBits(BitsRow(slot), src);
        } else {
            uint8_t* dst = GreyRow(slot);
            std::memset(dst, 0xFF, greyBytes);
            const int64_t from = std::max<int64_t>(0, place.left);
            const int64_t to = std::min<int64_t>(frameW, int64_t{place.left} + srcWidth);
            if (to > from) std::memcpy(dst + from, src + (from - place.left), size_t(to - from));
        }
    }

    // How a 1-bit source row lands on the frame at scale 1: frame bit x is
    // source bit x - left, so frame byte i is made of source bytes i + byte0
    // and i + byte0 + 1, shifted left by `shift` bits (the same for every
    // byte); white outside the image and at and past the frame's width.
    struct BitPlace {
        int64_t srcBytes, byte0, fastEnd;
        unsigned shift;
        uint8_t lastMask;
    };
    BitPlace Bits1Place() const {
        BitPlace b;
        b.srcBytes = static_cast<int64_t>(PackedRowBytes(format, srcWidth));
        const int64_t off = -int64_t{place.left};
        b.byte0 = off >> 3;
        b.shift = static_cast<unsigned>(off & 7);
        // The last byte's padding bits are white whatever the row holds.
        b.lastMask = srcWidth % 8 ? static_cast<uint8_t>(0xFF00 >> (srcWidth % 8)) : 0xFF;
        // Bytes before fastEnd are taken as they are; the last one is masked.
        b.fastEnd = b.srcBytes - (srcWidth % 8 ? 1 : 0);
        return b;
    }
    static uint64_t SrcByte(const BitPlace& b, const uint8_t* src, int64_t i) {
        if (i < 0 || i >= b.srcBytes) return 0;
        return i == b.srcBytes - 1 ? src[i] & b.lastMask : src[i];
    }
    // Frame byte i of the row, computed alone (the edges of a row).
    uint8_t FrameByte(const BitPlace& b, const uint8_t* src, int64_t i) const {
        const int64_t full = frameW / 8;
        if (i > full || (i == full && frameW % 8 == 0)) return 0;
        uint64_t v = SrcByte(b, src, i + b.byte0) << b.shift;
        if (b.shift) v |= SrcByte(b, src, i + b.byte0 + 1) >> (8 - b.shift);
        uint8_t out = static_cast<uint8_t>(v);
        if (i == full) out &= static_cast<uint8_t>(0xFF00 >> (frameW % 8));
        return out;
    }

    // A whole 1-bit frame row, a 64-bit word at a time with one shift for
    // the whole row.
    void PlaceBits(uint8_t* dst, const uint8_t* src) const {
        const BitPlace b = Bits1Place();
        const int64_t words = int64_t(bitsBytes / 8);
        // Words whose 9 bytes all lie before fastEnd: [wFirst, wEnd).
        const int64_t wFirst = std::min(words, b.byte0 >= 0 ? 0 : (-b.byte0 + 7) / 8);
        const int64_t room = b.fastEnd - 9 - b.byte0;
        const int64_t wEnd = std::clamp<int64_t>(room >= 0 ? room / 8 + 1 : 0, wFirst, words);
        auto edge = [&](int64_t w) {
            const int64_t byte = 8 * w + b.byte0;
            uint64_t hi = 0;
            if (byte < -8 || byte >= b.srcBytes) return hi;
            for (int64_t i = 0; i < 8; ++i) hi = hi << 8 | SrcByte(b, src, byte + i);
            return b.shift == 0 ? hi : (hi << b.shift) | (SrcByte(b, src, byte + 8) >> (8 - b.shift));
        };
        for (int64_t w = 0; w < wFirst; ++w) StoreBE64(dst + 8 * w, edge(w));
        if (b.shift == 0) {
            if (wEnd > wFirst) std::memcpy(dst + 8 * wFirst, src + (8 * wFirst + b.byte0), size_t(8 * (wEnd - wFirst)));
        } else {
            for (int64_t w = wFirst; w < wEnd; ++w) {
                const uint8_t* at = src + (8 * w + b.byte0);
                StoreBE64(dst + 8 * w, (LoadBE64(at) << b.shift) | (at[8] >> (8 - b.shift)));
            }
        }
        for (int64_t w = wEnd; w < words; ++w) StoreBE64(dst + 8 * w, edge(w));
        ClearRight(dst);
    }

    // Frame bytes [from, from + n) of the row placed from `src`, written to
    // dst: the same bytes PlaceBits gives there, without the rest of the row.
    void PlaceBytes(uint8_t* dst, const uint8_t* src, size_t from, size_t n) const {
        const BitPlace b = Bits1Place();
        // Bytes whose source bytes are all taken as they are and that lie
        // before the frame's last partial byte: [lo, hi).
        const int64_t end = int64_t(from + n);
        const int64_t lo = std::max<int64_t>(int64_t(from), -b.byte0);
        const int64_t hi = std::min<int64_t>({end, b.fastEnd - b.byte0 - (b.shift ? 1 : 0), int64_t{frameW / 8}});
        int64_t i = int64_t(from);
        for (; i < std::min(lo, end); ++i) *dst++ = FrameByte(b, src, i);
        if (hi > i) {
            if (b.shift == 0) {
                std::memcpy(dst, src + i + b.byte0, size_t(hi - i));
                dst += hi - i;
                i = hi;
            } else {
#if defined(__SSE2__)
                // 16 bytes a step: each byte shifted left, with the top bits
                // of the byte after it (16-bit shifts, the bits that cross
                // into the neighbouring byte masked off).
                const __m128i left = _mm_set1_epi8(static_cast<char>(0xFF << b.shift));
                const __m128i right = _mm_set1_epi8(static_cast<char>(0xFF >> (8 - b.shift)));
                const __m128i sl = _mm_cvtsi32_si128(static_cast<int>(b.shift));
                const __m128i sr = _mm_cvtsi32_si128(static_cast<int>(8 - b.shift));
                for (; i + 16 <= hi; i += 16, dst += 16) {
                    const uint8_t* at = src + i + b.byte0;
                    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
                    const __m128i n = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 1));
                    const __m128i out = _mm_or_si128(_mm_and_si128(_mm_sll_epi16(v, sl), left),
                                                     _mm_and_si128(_mm_srl_epi16(n, sr), right));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst), out);
                }
#endif
                for (; i + 8 <= hi; i += 8, dst += 8) {
                    const uint8_t* at = src + i + b.byte0;
                    StoreBE64(dst, (LoadBE64(at) << b.shift) | (at[8] >> (8 - b.shift)));
                }
                for (; i < hi; ++i) {
                    const uint8_t* at = src + i + b.byte0;
                    *dst++ = static_cast<uint8_t>(at[0] << b.shift | at[1] >> (8 - b.shift));
                }
            }
        }
        for (; i < end; ++i) *dst++ = FrameByte(b, src, i);
    }

    // Frame row from srcRow through the column map (scaled pages).
    void PlaceRowScaled(uint32_t slot, const uint8_t* src) {
        const int64_t cx0 = std::max<int64_t>(0, place.left);
        if (format == PixelFormat::Bits1) {
            uint8_t* dst = BitsRow(slot);
            std::memset(dst, 0, bitsBytes);
            for (size_t j = 0; j < colLo.size(); ++j) {
                bool black = false;
                for (uint32_t i = colLo[j]; i <= colHi[j] && !black; ++i) black = (src[i / 8] & (0x80 >> (i % 8))) != 0;
                const size_t x = size_t(cx0) + j;
                if (black) dst[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
            }
        } else {
            uint8_t* dst = GreyRow(slot);
            std::memset(dst, 0xFF, greyBytes);
            for (size_t j = 0; j < colLo.size(); ++j) {
                uint8_t v = 0xFF;
                for (uint32_t i = colLo[j]; i <= colHi[j]; ++i) v = std::min(v, src[i]);
                dst[size_t(cx0) + j] = v;
            }
        }
    }

    // Clears the bits of a 1-bit frame row at and past the frame's width.
    void ClearRight(uint8_t* row) const {
        const size_t full = frameW / 8;
        if (frameW % 8) row[full] &= static_cast<uint8_t>(0xFF00 >> (frameW % 8));
        const size_t from = full + (frameW % 8 ? 1 : 0);
        if (from < bitsBytes) std::memset(row + from, 0, bitsBytes - from);
    }

    // Frame rows [a, b) of the page's own rows, from the source row.
    bool EmitSourceRow(int64_t a, int64_t b, const uint8_t* src) {
        for (int64_t y = a; y < b; ++y) {
            if (y < nextRow) continue;  // above the frame
            if (y >= frameH) return true;
            while (nextRow < y)
                if (!TakeRow(true)) return false;
            const uint32_t slot = Slot();
            if (!scaled && format == PixelFormat::Bits1 && leaveInPlace) {
                // Left where it lies until its strip is emitted.
                rowLies[slot] = Lies::Caller;
                rowSrc[slot] = src;
                rowInk[slot] = TakeCallerRow(slot, src);
            } else {
                rowLies[slot] = Lies::Bits;
                if (scaled) PlaceRowScaled(slot, src);
                else PlaceRow1(slot, src);
                FinishRow(slot);
            }
            if (!rowInk[slot] && (format == PixelFormat::Bits1 || !std::any_of(TileRow(slot), TileRow(slot) + tiles,
                                                                               [](uint8_t v) { return v != 0; }))) {
                // A white row after all: count it as one.
                if (!TakeRow(true)) return false;
            } else if (!TakeRow(false)) {
                return false;
            }
        }
        return true;
    }

    SourceStatus Push(const uint8_t* row);
};

PageBuilder::PageBuilder(RecordSink sink) : s_(std::make_unique<State>()) { s_->sink = std::move(sink); }
PageBuilder::~PageBuilder() = default;

SourceStatus PageBuilder::StartPage(uint32_t width, uint32_t height, PixelFormat format, const PagePlacement& p) {
    State& s = *s_;
    s.status = SourceStatus{};
    s.open = false;
    if (width == 0 || height == 0 || width > 100000 || height > 100000)
        return s.Fail(SourceCode::BadInput, "a page of " + std::to_string(width) + " x " + std::to_string(height) + " pixels");
    if (p.rotation != PageRotation::None)
        return s.Fail(SourceCode::NotSupported, "the page builder takes pages already turned");
    if (p.frameWidth == 0 || p.frameHeight == 0 || p.frameWidth > 0x7FFF || p.frameHeight > 0x7FFF)
        return s.Fail(SourceCode::BadInput, "a page of " + std::to_string(p.frameWidth) + " x " +
                                                std::to_string(p.frameHeight) + " pixels passes the display list's positions");
    s.srcWidth = width;
    s.srcHeight = height;
    s.format = format;
    s.place = p;
    if (s.place.width == 0) s.place.width = width;
    if (s.place.height == 0) s.place.height = height;
    s.rowsIn = 0;
    s.scaled = s.place.width != width || s.place.height != height;
    s.frameW = p.frameWidth;
    s.frameH = p.frameHeight;
    s.bitsBytes = (size_t{s.frameW} + 63) / 64 * 8;
    s.greyBytes = format == PixelFormat::Grey8 ? (size_t{s.frameW} + 7) / 8 * 8 : 0;
    s.tiles = format == PixelFormat::Grey8 ? (s.frameW + kTilePixels - 1) / kTilePixels : 0;
    s.bits.assign(kStripRows * s.bitsBytes, 0);
    s.grey.assign(kStripRows * s.greyBytes, 0xFF);
    s.tileGrey.assign(size_t{kStripRows} * s.tiles, 0);
    s.rowInk.assign(kStripRows, 0);
    s.rowLies.assign(kStripRows, State::Lies::Bits);
    s.rowSrc.assign(kStripRows, nullptr);
    s.orBytes = (PackedRowBytes(format, width) + 7) / 8 * 8;
    s.srcOr.assign(kStripRows / kOrBlockRows * s.orBytes, 0);
    std::fill(std::begin(s.orRows), std::end(s.orRows), 0);
    s.orSum.assign(s.orBytes, 0);
    s.orRow.assign(s.bitsBytes, 0);
    s.visFrom = std::max<int64_t>(0, -int64_t{p.left});
    s.visTo = std::min<int64_t>(width, int64_t{s.frameW} - p.left);
    s.srcRow.assign(PackedRowBytes(format, width) + 16, format == PixelFormat::Bits1 ? 0x00 : 0xFF);
    s.nextRow = s.stripTop = s.pending = s.whiteRun = 0;
    s.accUsed = false;
    if (s.scaled) {
        // Frame column cx0 + j shows source columns colLo[j]..colHi[j]: the
        // pixel that covers it, with those a reduction drops before it.
        const int64_t cx0 = std::max<int64_t>(0, p.left);
        const int64_t cx1 = std::min<int64_t>(s.frameW, int64_t{p.left} + s.place.width);
        s.colLo.clear();
        s.colHi.clear();
        auto covering = [&](int64_t j) {  // source pixel covering destination column j
            return static_cast<uint32_t>(std::min<int64_t>(width - 1, (j * width) / s.place.width));
        };
        for (int64_t x = cx0; x < cx1; ++x) {
            const int64_t j = x - p.left;
            const uint32_t hi = covering(j);
            const uint32_t lo = j == 0 ? 0 : std::min(hi, covering(j - 1) + 1);
            s.colLo.push_back(lo);
            s.colHi.push_back(hi);
        }
        s.acc.assign(PackedRowBytes(format, width), format == PixelFormat::Bits1 ? 0x00 : 0xFF);
    }
    s.own.resize(kMaxChunkBytes);
    s.chunk = nullptr;
    s.used = 0;
    s.rop = kRopSourceCopy;
    s.Add({DL_SetRopBrush, kRopSourceCopy, 0x00, 0x00, 0x00, 0x81});  // source copy, solid black brush
    s.open = true;
    return s.status;
}

SourceStatus PageBuilder::State::Push(const uint8_t* row) {
    State& s = *this;
    if (!s.open) return s.status.ok() ? SourceStatus::Fail(SourceCode::BadInput, "no page is started") : s.status;
    if (s.rowsIn >= s.srcHeight) return s.Fail(SourceCode::BadInput, "more rows than the page has");
    const uint32_t k = s.rowsIn++;
    // Frame rows of source row k: floor(k * H / h) to floor((k + 1) * H / h).
    const uint64_t H = s.place.height, h = s.srcHeight;
    const int64_t a = s.place.top + int64_t(k * H / h), b = s.place.top + int64_t((k + 1) * H / h);
    // At scale 1 the row is placed straight from the caller's memory.
    if (!s.scaled) {
        if (b > a && b > int64_t{s.nextRow} && a < int64_t{s.frameH}) s.EmitSourceRow(a, b, row);
        return s.status;
    }
    const size_t n = PackedRowBytes(s.format, s.srcWidth);
    uint8_t* src = s.srcRow.data() + 8;
    std::memcpy(src, row, n);
    if (s.format == PixelFormat::Bits1 && s.srcWidth % 8)
        src[n - 1] &= static_cast<uint8_t>(0xFF00 >> (s.srcWidth % 8));  // padding bits are white
    {
        // A reduction drops rows; they are combined into the next row shown.
        if (s.accUsed || a == b) {
            for (size_t i = 0; i < n; ++i)
                s.acc[i] = s.format == PixelFormat::Bits1 ? uint8_t(s.acc[i] | src[i]) : std::min(s.acc[i], src[i]);
            s.accUsed = true;
            if (a == b) return s.status;
            std::memcpy(src, s.acc.data(), n);
            std::fill(s.acc.begin(), s.acc.end(), s.format == PixelFormat::Bits1 ? 0x00 : 0xFF);
            s.accUsed = false;
        }
    }
    if (!s.EmitSourceRow(a, b, src)) return s.status;
    return s.status;
}

SourceStatus PageBuilder::PushRow(const uint8_t* row) { return PushRows(row, 0, 1); }

SourceStatus PageBuilder::PushRows(const uint8_t* rows, size_t stride, uint32_t count) {
    State& s = *s_;
    // A single row would have to be placed into `bits` before the call
    // returns anyway.
    s.leaveInPlace = count > 1;
    // Rows a few ahead of the one taken are asked for early: a mapped
    // image's rows come from memory no cache holds yet.
    constexpr uint32_t kAhead = 8;
    for (uint32_t i = 0; i < count && s.Push(rows + size_t{i} * stride).ok(); ++i) {
        if (i + kAhead < count) {
            const uint8_t* next = rows + size_t{i + kAhead} * stride;
            for (size_t at = 0; at < stride; at += 64) __builtin_prefetch(next + at);
        }
    }
    // The caller's rows are its own again once the call returns.
    s.KeepCallerRows();
    return s.status;
}

SourceStatus PageBuilder::EndPage() {
    State& s = *s_;
    if (!s.open) return s.status.ok() ? SourceStatus::Fail(SourceCode::BadInput, "no page is started") : s.status;
    // The strip in progress is completed with white rows up to its length.
    while (s.pending > 0 && s.nextRow < s.frameH)
        if (!s.TakeRow(true)) return s.status;
    if (s.pending > 0 && !s.EmitStrip()) return s.status;
    if (!s.Flush()) return s.status;
    s.open = false;
    return s.status;
}

SourceStatus DrawPageRows(const uint8_t* rows, size_t stride, uint32_t width, uint32_t height, PixelFormat format,
                          const PagePlacement& placement, const RecordSink& sink) {
    PagePlacement p = placement;
    const PageRotation rotation = p.rotation;
    p.rotation = PageRotation::None;
    PageBuilder b(sink);
    if (rotation == PageRotation::None) {
        SourceStatus st = b.StartPage(width, height, format, p);
        // Every row goes through, so that a reduction combines the rows it drops.
        if (st.ok()) st = b.PushRows(rows, stride, height);
        return st.ok() ? b.EndPage() : st;
    }
    // Turned: the image is height x width pixels, made a strip at a time.
    SourceStatus st = b.StartPage(height, width, format, p);
    if (!st.ok()) return st;
    const size_t outStride = PackedRowBytes(format, height);
    std::vector<uint8_t> strip(size_t{kStripRows} * outStride);
    for (uint32_t first = 0; first < width; first += kStripRows) {
        const uint32_t count = std::min(kStripRows, width - first);
        TurnedQuarterRows(rows, stride, width, height, format, rotation == PageRotation::Cw90, first, count,
                          strip.data(), outStride);
        st = b.PushRows(strip.data(), outStride, count);
        if (!st.ok()) return st;
    }
    return b.EndPage();
}

SourceStatus DrawPageImage(const PageImage& image, const PagePlacement& placement, const RecordSink& sink) {
    return DrawPageRows(image.pixels.data(), image.stride, image.width, image.height, image.format, placement, sink);
}
