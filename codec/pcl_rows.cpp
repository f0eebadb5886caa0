// PCL row codes: PackBits (PCL method 2, PCL XL eRLECompression) and delta
// row (PCL method 3).
#include <cstring>

#include "codec/pcl_rows.h"

namespace {

// PackBits output with the give-up rule: every literal or repeat written
// while scanning is followed by a test against three fifths of the input;
// the last literal and repeat of the input are written without it.
struct PackBitsOut {
    uint8_t* pOut;
    uint32_t ulLen = 0;
    uint64_t ulLimit;
    bool bGaveUp = false;

    void Check() {
        if (ulLen >= ulLimit) bGaveUp = true;
    }
    void Literal(const uint8_t* p, uint32_t n, bool bChecked) {
        pOut[ulLen++] = static_cast<uint8_t>(n - 1);
        std::memcpy(pOut + ulLen, p, n);
        ulLen += n;
        if (bChecked) Check();
    }
    void Repeat(uint8_t b, uint32_t n, bool bChecked) {
        pOut[ulLen++] = static_cast<uint8_t>(1 - static_cast<int>(n));
        pOut[ulLen++] = b;
        if (bChecked) Check();
    }
};

constexpr uint32_t kMaxRepeat = 128;
constexpr uint32_t kLiteralChunk = 126;
constexpr uint32_t kMaxPendingLiteral = 125;

}  // namespace

uint32_t iPCL_CompTIFFBound(uint32_t cbRow) {
    return static_cast<uint32_t>(static_cast<uint64_t>(cbRow) * 3 / 5) + 130;
}

int32_t iPCL_CompTIFF(const uint8_t* pRow, uint32_t cbRow, uint8_t* pOut) {
    PackBitsOut out{pOut, 0, static_cast<uint64_t>(cbRow) * 3 / 5};
    uint32_t litStart = 0;
    uint32_t litLen = 0;  // pending literal: pRow[litStart .. litStart + litLen)

    // One byte joins the pending literal; a literal grown past its limit is
    // written at once as a chunk.
    auto joinLiteral = [&](uint32_t pos) {
        if (litLen == 0) litStart = pos;
        ++litLen;
        if (litLen > kMaxPendingLiteral) {
            out.Literal(pRow + litStart, kLiteralChunk, true);
            litStart += kLiteralChunk;
            litLen -= kLiteralChunk;
        }
    };
    auto flushLiteral = [&](bool bChecked) {
        if (litLen > 0) out.Literal(pRow + litStart, litLen, bChecked);
        litLen = 0;
    };
    // A repeat of n bytes: whole 128-byte repeats at once (after any pending
    // literal), then the remainder; a remainder of one byte opens a literal.
    auto repeat = [&](uint32_t pos, uint32_t n, bool bFinal) {
        uint8_t b = pRow[pos];
        while (n >= kMaxRepeat && !out.bGaveUp) {
            flushLiteral(true);
            if (out.bGaveUp) return;
            out.Repeat(b, kMaxRepeat, true);
            pos += kMaxRepeat;
            n -= kMaxRepeat;
        }
        if (out.bGaveUp || n == 0) return;
        if (n == 1) {
            joinLiteral(pos);
            return;
        }
        flushLiteral(!bFinal);
        if (out.bGaveUp) return;
        out.Repeat(b, n, !bFinal);
    };

    uint32_t i = 0;
    while (i < cbRow && !out.bGaveUp) {
        uint32_t j = i + 1;
        while (j < cbRow && pRow[j] == pRow[i]) ++j;
        uint32_t run = j - i;
        bool bFinal = j == cbRow;
        if (litLen == 0) {
            if (run >= 2)
                repeat(i, run, bFinal);
            else
                joinLiteral(i);
        } else {
            // The first byte of the run stays in the literal; the rest is a
            // repeat when it is long enough to pay for itself.
            joinLiteral(i);
            uint32_t rest = run - 1;
            if (rest >= 3 && !out.bGaveUp) {
                repeat(i + 1, rest, bFinal);
            } else {
                for (uint32_t k = i + 1; k < j && !out.bGaveUp; ++k) joinLiteral(k);
            }
        }
        i = j;
    }
    if (out.bGaveUp) return kPCL_GaveUp;
    flushLiteral(false);
    return static_cast<int32_t>(out.ulLen);
}

// Offset bytes of a group: the command's 5-bit field holds up to 30; 31 is
// followed by extension bytes (255 while 255 or more remain, then the rest).
static uint32_t DeltaOffsetBytes(uint32_t ulOffset) {
    return ulOffset < 31 ? 0 : (ulOffset - 31) / 255 + 1;
}

uint32_t emit_deltarow(uint8_t* pOut, uint32_t ulOffset, const uint8_t* pData, uint32_t ulCount) {
    uint32_t n = 0;
    uint32_t field = ulOffset < 31 ? ulOffset : 31;
    pOut[n++] = static_cast<uint8_t>(((ulCount - 1) << 5) | field);
    if (ulOffset >= 31) {
        uint32_t rest = ulOffset - 31;
        while (rest >= 255) {
            pOut[n++] = 255;
            rest -= 255;
        }
        pOut[n++] = static_cast<uint8_t>(rest);
    }
    std::memcpy(pOut + n, pData, ulCount);
    return n + ulCount;
}

int32_t iPCL_CompDeltaRow(const uint8_t* pSeed, const uint8_t* pRow, uint32_t cbRow, uint8_t* pOut) {
    const uint32_t half = cbRow / 2;
    uint32_t len = 0;
    uint32_t groupEnd = 0;  // first byte after the previous group
    uint32_t i = 0;
    while (i < cbRow) {
        if (pRow[i] == pSeed[i]) {
            ++i;
            continue;
        }
        uint32_t j = i;
        while (j < cbRow && pRow[j] != pSeed[j]) ++j;
        uint32_t offset = i - groupEnd;
        for (uint32_t pos = i; pos < j;) {
            uint32_t count = j - pos < 8 ? j - pos : 8;
            if (len + 1 + DeltaOffsetBytes(offset) + count >= half) return kPCL_GaveUp;
            len += emit_deltarow(pOut + len, offset, pRow + pos, count);
            pos += count;
            offset = 0;
        }
        groupEnd = j;
        i = j;
    }
    return static_cast<int32_t>(len);
}
