// Band compression and band records of the host-based languages.
#include <cstring>
#include <span>

#include "codec/band_codes.h"
#include "core/bytes.h"
#include "core/page.h"
#include "output/band_senders.h"
#include "output/channel.h"
#include "output/page_language.h"

uint32_t SwapLong(uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

uint16_t SwapInt(uint16_t v) { return static_cast<uint16_t>((v >> 8) | (v << 8)); }

void WriteBandHeader(OUTCHANNEL* f, uint16_t usBandIndex, uint8_t ubCode, uint16_t usWidthPixels, uint16_t usRows,
                     uint32_t ulLength, uint8_t ubEmulation) {
    uint8_t h[12] = {};
    if (ubEmulation == kEmuOLDGDI) {
        PutBE32(h, ulLength + 8);
        PutBE16(h + 4, usBandIndex);
        h[6] = ubCode;
        h[7] = 0;
        PutBE16(h + 8, usRows);
        PutBE16(h + 10, usWidthPixels);
        myWriteSwitch(f, h, 12);
        return;
    }
    h[0] = 0x0C;  // band record
    h[1] = static_cast<uint8_t>(usBandIndex);
    PutBE16(h + 2, usWidthPixels);
    PutBE16(h + 4, usRows);
    h[6] = ubCode;
    PutBE32(h + 7, ulLength);
    myWriteSwitch(f, h, 11);
}

void WriteBandBuffer(OUTCHANNEL* f, const uint8_t* pData, uint32_t ulLength) {
    myWriteSwitch(f, pData, ulLength);
}

uint32_t BandWorkSize(uint16_t usRows, uint16_t usRowBytes) {
    uint64_t size = static_cast<uint64_t>(usRows) * usRowBytes + 0x10800;
    uint64_t fbb = XORFBBWorkSize(usRows, usRowBytes);
    uint64_t lzw = XORLZW77WorkSize(usRows, usRowBytes);
    if (fbb > size) size = fbb;
    if (lzw > size) size = lzw;
    return static_cast<uint32_t>(size);
}

int FbbSearchForBand(uint16_t usBandIndex, uint16_t usBands) {
    uint16_t last = static_cast<uint16_t>(usBands - 1);
    uint16_t thirdLast = static_cast<uint16_t>(usBands - 3);
    if (usBandIndex == 0 || usBandIndex == last) return 5;
    if (usBandIndex == 1 || usBandIndex == thirdLast) return 10;
    if (usBandIndex % 4 == 3) return 50;
    return 0;  // reuse the distances found for an earlier band
}

// FBB with the distances the job's earlier bands left: the frame keeps
// them from band to band, the coder works on a copy.
static int32_t EncodeFbbForJob(PAGE* f, std::span<uint8_t> out, const uint8_t* pIn, uint16_t usRows,
                               uint16_t usRowBytes, std::span<uint8_t> work, int iSearch) {
    static_assert(sizeof f->alFbbOffsets == sizeof FBBSTATE::rFXOffs);
    static_assert(sizeof f->alFbbMaxMatch == sizeof FBBSTATE::MaxMatchCnts);
    FBBSTATE state;
    std::memcpy(state.rFXOffs, f->alFbbOffsets, sizeof state.rFXOffs);
    std::memcpy(state.MaxMatchCnts, f->alFbbMaxMatch, sizeof state.MaxMatchCnts);
    const int32_t len = XORFBB_BMP_Data_En(out, pIn, usRowBytes, usRows, work, state, iSearch);
    std::memcpy(f->alFbbOffsets, state.rFXOffs, sizeof state.rFXOffs);
    std::memcpy(f->alFbbMaxMatch, state.MaxMatchCnts, sizeof state.MaxMatchCnts);
    return len;
}

// True when the band holds a black pixel: a 0 bit in an inverted TZPL band,
// a 1 bit in an ink band.
static bool BandHasInk(const uint8_t* p, uint32_t n, bool bInverted) {
    const uint8_t white = bInverted ? 0xFF : 0x00;
    for (uint32_t i = 0; i < n; ++i)
        if (p[i] != white) return true;
    return false;
}

uint32_t CompressOneBand(PAGE* f, uint8_t* pOut, const uint8_t* pIn, uint16_t usRows, uint16_t usRowBytes,
                         uint16_t usBandIndex, uint8_t* pWork, uint8_t bPlain, uint8_t ubEmulation) {
    if (f == nullptr || pOut == nullptr || pIn == nullptr || usRows == 0 || usRowBytes == 0) return 0;
    const std::span<uint8_t> out(pOut, BandCodeBound(usRows, usRowBytes));
    std::span<uint8_t> work;
    if (pWork != nullptr) work = {pWork, BandWorkSize(usRows, usRowBytes)};
    int32_t len = -1;
    uint8_t code = 0;
    const uint8_t* pData = pOut;  // where the chosen stream lies
    const BandCodes codes = PageLanguage(ubEmulation).eBandCodes;
    if (codes == BandCodes::kPredictive) {
        if (bPlain != 0 && f->usResolution != 1200) {
            len = XORLZW77_BMP_Data_En(out, pIn, usRowBytes, usRows, work, 1);
            code = kBandCodeLZW77;
        } else {
            len = EncodeFbbForJob(f, out, pIn, usRows, usRowBytes, work,
                                  FbbSearchForBand(usBandIndex, PageBandCount(f)));
            code = kBandCodeFBB;
        }
    } else if (codes == BandCodes::kRunLength) {
        const bool tzpl = ubEmulation != kEmuOLDGDI;
        const uint32_t bytes = static_cast<uint32_t>(usRows) * usRowBytes;
        const int64_t t70 = static_cast<int64_t>(bytes) * 70 / 100;
        const uint8_t codeDict = tzpl ? kBandCodeDict : kBandCodeDictOldGdi;
        const uint8_t codeRowRle = tzpl ? kBandCodeRowRle : kBandCodeRowRleOldGdi;
        const uint8_t codeRunMap = tzpl ? kBandCodeRunMap : kBandCodeRunMapOldGdi;
        const uint32_t runWrite = tzpl ? kRunInvert : 0;
        // Each candidate is coded once: the row code into the output area,
        // the run map (when a work area holds it) into the work area, with
        // the length its measuring form gives, which makes the choice. The
        // run map is only wanted when it is no larger than the row code, the
        // row code only when it is smaller than the run map: the one that
        // won the band before is coded first, the other given up at its
        // length. A row code given up counts as larger than any map.
        const bool bMapAside = work.size() >= Bmp2RunBound(usRows, usRowBytes);
        RunMapPass map{-1, -1};
        int64_t t = 0;
        bool bRowCut = false;
        if (bMapAside && f->bRunMapLead != 0) {
            map = bmp2runPass(work, pIn, usRows, usRowBytes, runWrite, SIZE_MAX);
            const size_t most = map.lMeasured < 0 ? SIZE_MAX : static_cast<size_t>(map.lMeasured) - 1;
            t = FrameTiffCompUpTo(out, pIn, usRows, usRowBytes, most);
            bRowCut = t < 0;
            if (bRowCut) t = INT64_MAX;
        } else {
            t = FrameTiffComp(out, pIn, usRows, usRowBytes, 0);
            if (bMapAside)
                map = bmp2runPass(work, pIn, usRows, usRowBytes, runWrite, static_cast<size_t>(t));
            else
                map.lMeasured = bmp2run({}, pIn, usRows, usRowBytes, runWrite | kRunMeasure);
        }
        int64_t r = map.lMeasured;
        if (r < 0) r = INT64_MAX;  // the run map would not be smaller than the band
        f->bRunMapLead = r <= t ? 1 : 0;
        enum { kNone, kDict, kRowRle, kRunMap } choice = kNone;
        if (t < r) {
            if (t >= t70)
                choice = kDict;
            else if (t >= 3 * static_cast<int64_t>(usRows))
                choice = kRowRle;
            else if (BandHasInk(pIn, bytes, tzpl))
                choice = kRowRle;  // small, yet it holds a black pixel: never dropped
        } else {
            if (r <= 6) {
                if (BandHasInk(pIn, bytes, tzpl)) choice = kRunMap;
            } else if (r < t70) {
                choice = kRunMap;
            } else {
                choice = kDict;
            }
        }
        switch (choice) {
            case kNone:
                return 0;
            case kDict:
                len = comp_sldc(out, pIn, usRows, usRowBytes);
                code = codeDict;
                break;
            case kRowRle:
                len = static_cast<int32_t>(t);
                code = codeRowRle;
                break;
            case kRunMap:
                if (bMapAside) {
                    len = map.lLength;
                    pData = work.data();
                } else {
                    len = bmp2run(out, pIn, usRows, usRowBytes, runWrite);
                }
                code = codeRunMap;
                if (len < 0) {  // the writing form counts wide start deltas larger
                    pData = pOut;
                    len = bMapAside && !bRowCut ? static_cast<int32_t>(t) : FrameTiffComp(out, pIn, usRows, usRowBytes, 0);
                    code = codeRowRle;
                }
                break;
        }
    } else {
        return 0;  // PCL bands go out through the PCL senders
    }
    if (len < 0) return 0;
    WriteBandHeader(f, usBandIndex, code, static_cast<uint16_t>(usRowBytes * 8), usRows,
                    static_cast<uint32_t>(len), ubEmulation);
    WriteBandBuffer(f, pData, static_cast<uint32_t>(len));
    return static_cast<uint32_t>(len);
}
