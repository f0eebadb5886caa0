// The band codes of the host-based band languages: five encoders that turn
// one band of 1-bit rows (most significant bit leftmost) into the data of a
// band record.
//
//   row run-length code  FrameTiffComp   (band_rowrle.cpp)    codes 14 and 6
//   run map              bmp2run         (band_runmap.cpp)    codes 13 and 4
//   word dictionary      comp_sldc       (band_dict.cpp)      codes 15 and 16
//   FBB predictive code  XORFBB_BMP_Data_En    (band_fbb.cpp)   code 17
//   LZW77 predictive     XORLZW77_BMP_Data_En  (band_lzw77.cpp) code 18
//
// Every encoder takes its output area with its capacity and returns the
// stream's length, or kBandCodeNoRoom when the stream does not fit (what was
// written of it is then of no use). An area of the encoder's bound (the
// *Bound functions below, the worst case over every band of that shape)
// always holds the stream. The predictive codes also take a work area of
// the size their *WorkSize function gives. Measuring forms take an empty
// output area and write nothing.
//
// A band is at most kBandCodeMaxBytes bytes; every encoder returns -1 for a
// larger band and writes nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "codec/band_stream.h"

inline constexpr size_t kBandCodeMaxBytes = size_t{1} << 26;  // 64 MiB
// Returned when the output area is too small for the stream.
inline constexpr int32_t kBandCodeNoRoom = -2;

// Paths chosen at run time for the processor (512-bit vectors on x86-64
// processors that have them); every path gives the same bytes. Tests turn
// them off to check the portable paths on the same machine.
bool BandCodeVectorPaths();
void SetBandCodeVectorPaths(bool bOn);

// ------------------------------------------------------ row run-length code
// Each row is cut into literal and repeat segments; the rows' codes follow
// one another and zero bytes pad the total to a multiple of 4.
inline constexpr uint32_t kTiffMeasure = 2;  // flag: return the size only

// Returns the byte count (a multiple of 4); with kTiffMeasure nothing is
// written and out may be empty.
int32_t FrameTiffComp(std::span<uint8_t> out, const uint8_t* pIn, uint16_t usRows, uint16_t usRowBytes,
                      uint32_t ulFlags);
// The writing form for a caller that only wants it when it is at most
// ulMost bytes: -1 as soon as the length would pass that.
int32_t FrameTiffCompUpTo(std::span<uint8_t> out, const uint8_t* pIn, uint16_t usRows, uint16_t usRowBytes,
                          size_t ulMost);
// One row: writes its segments at pOut (room for PreTiffComp's count) and
// returns their byte count.
int32_t FrameTiff_Comp(const uint8_t* pRow, uint8_t* pOut, uint16_t usRowBytes);
// The byte count FrameTiff_Comp would return for the row.
int32_t PreTiffComp(const uint8_t* pRow, uint16_t usRowBytes);
size_t FrameTiffCompBound(uint16_t usRows, uint16_t usRowBytes);

// ---------------------------------------------------------------- run map
// Every run of 1-bits of a row becomes a 2-, 4- or 6-byte token relative to
// the run before it; the end marker 00 00 and padding to a multiple of 4
// follow the last token.
inline constexpr uint32_t kRunInvert = 1;   // flag: code the runs of 0-bits
inline constexpr uint32_t kRunMeasure = 2;  // flag: return the size only

// Returns the byte count, or -1 when the run map would not be smaller than
// the band. Variants: 0 ink bands, 1 inverted bands, 2 and 3 their measuring
// forms. The measuring form counts a token whose start delta alone needs the
// 6-byte form as 4 bytes, so it may return less than the writing form for
// rows wider than 8192 pixels.
int32_t bmp2run(std::span<uint8_t> out, const uint8_t* pIn, uint16_t usRows, uint16_t usRowBytes,
                uint32_t ulFlags);
// Both forms in one pass, for a caller that weighs the measured length
// against another code's and needs it only when it is at most ulMost:
// lLength is what the writing form returns (its stream in out), lMeasured
// what the measuring form returns, or -1 when that would be above ulMost
// (lLength is then -1 too). ulFlags: kRunInvert or not.
struct RunMapPass {
    int32_t lLength;
    int32_t lMeasured;
};
RunMapPass bmp2runPass(std::span<uint8_t> out, const uint8_t* pIn, uint16_t usRows, uint16_t usRowBytes,
                       uint32_t ulFlags, size_t ulMost);
// The run finder: returns the token bytes (end marker excluded), -1, or
// kBandCodeNoRoom.
int32_t scan_map(const uint8_t* pIn, std::span<uint8_t> out, uint16_t usRowBytes, uint16_t usRows,
                 uint32_t ulFlags);
size_t Bmp2RunBound(uint16_t usRows, uint16_t usRowBytes);

// Run finder tables: for each byte (ScanTbl) or nibble (ScanTbl4) value, the
// position of its single run of 1-bits counted from the most significant
// bit, the run's length, and whether its last bit is 1. A value with more
// than one run has start and length 0; the value 0 has start 8 (4).
struct SCANENTRY {
    uint8_t ubStart;
    uint8_t ubLength;
    uint8_t bLastBit;
};
extern const std::array<SCANENTRY, 256> ScanTbl;
extern const std::array<SCANENTRY, 16> ScanTbl4;

// Token writer and token measurer of one run: length, rows moved down since
// the previous token, the previous token's first pixel and this one's.
// Both return the token's size; the writer stores it at pOut.
using SCANLINEFUNC = int32_t (*)(uint8_t* pOut, uint16_t usLength, uint16_t usRowAdvance,
                                 int32_t lRef, int32_t lStart, uint16_t usRowBytes);
int32_t SaveScanData(uint8_t* pOut, uint16_t usLength, uint16_t usRowAdvance, int32_t lRef,
                     int32_t lStart, uint16_t usRowBytes);
int32_t UpdateScanSize(uint8_t* pOut, uint16_t usLength, uint16_t usRowAdvance, int32_t lRef,
                       int32_t lStart, uint16_t usRowBytes);
extern const SCANLINEFUNC UpdateScanLine[2];  // [0] writer, [1] measurer
int32_t Save2Bytes(uint8_t* pOut, uint16_t usLength, uint16_t usRowAdvance, int32_t lDelta);
int32_t Save4Bytes(uint8_t* pOut, uint16_t usLength, uint16_t usRowAdvance, int32_t lDelta);
int32_t Save6Bytes(uint8_t* pOut, uint16_t usLength, int32_t lPosition);

// -------------------------------------------------------- word dictionary
// The band read column by column as 32-bit little-endian words; each word
// is coded as its position in a table of 253 recent words or as 0xFE and the
// word itself; 0xFF and zero padding end the band. Returns the byte count,
// or -1 when the column buffer cannot be allocated (the band is not coded).
int32_t comp_sldc(std::span<uint8_t> out, const uint8_t* pIn, uint16_t usRows, uint16_t usRowBytes);
size_t CompSldcBound(uint16_t usRows, uint16_t usRowBytes);

// ------------------------------------------------------- transposition
// target[c x rows + r] = band[r x rowBytes + c]: the bytes of one column
// follow each other. All forms give the same result.
extern int xBigEndianFormat;  // word order of the word-wise forms: 0 little-endian
int iiDetectMachineWordFormat();  // sets xBigEndianFormat for this machine; returns it
void iiTranspose(const uint8_t* pBand, uint16_t usRowBytes, uint16_t usRows, uint8_t* pTarget);
void iTranspose0(const uint8_t* pBand, uint16_t usRowBytes, uint16_t usRows, uint8_t* pTarget);
void iTranspose1(const uint8_t* pBand, uint16_t usRowBytes, uint16_t usRows, uint8_t* pTarget);
void iTranspose2(const uint8_t* pBand, uint16_t usRowBytes, uint16_t usRows, uint8_t* pTarget);
// 16 x 16 and 8 x 8 byte blocks (any shape; what iiTranspose uses).
void iTranspose8(const uint8_t* pBand, uint16_t usRowBytes, uint16_t usRows, uint8_t* pTarget);

// ------------------------------------------------------ FBB predictive code
// An LZ77 code over the transposed band whose matches may use only 64
// distances, chosen by a statistics pass and remembered between bands.
inline constexpr uint32_t kFBBMagic = 0x09ABCDEF;
inline constexpr int kFBBDistances = 64;
inline constexpr int kFBBMaxDistance = 2048;
inline constexpr int kFBBMaxPrefix = 128;

// What the coder remembers from band to band: the distances (negated, best
// first) and the match lengths at which a match at that list index is taken
// without trying the rest. All zero (never searched) until the first search.
// The band sender keeps one for each job.
struct FBBSTATE {
    int32_t rFXOffs[kFBBDistances];
    int32_t MaxMatchCnts[kFBBDistances];
};
void ResetFbbState(FBBSTATE& state);  // back to the never-searched state

// Returns the stream length (header included), -1 for a band too large or a
// work area smaller than XORFBBWorkSize, or kBandCodeNoRoom. search 0
// reuses the distances of an earlier band (searching only when none were
// found yet); 1 to 99 searches and favours early list entries the more, the
// smaller it is; 100 and above searches and always looks for the longest
// match. An empty work area, or a band of one row or one byte a row, is
// coded untransposed.
int32_t XORFBB_BMP_Data_En(std::span<uint8_t> out, const uint8_t* pBand, uint16_t usRowBytes,
                           uint16_t usRows, std::span<uint8_t> work, FBBSTATE& state, int iSearch);
int iFindXFXOffs(FBBSTATE& state, const uint8_t* pData, uint32_t ulSize, uint32_t ulCount, int iSearch);
// Writes the body of the stream (distances, prefix, tokens) behind its
// header; returns 0, -3 when the body passed three quarters of the data, or
// -4 when it reached the end of the output area first.
int iCSTFBB_WriteBiLLine(CSTSTREAM* pStream, const FBBSTATE& state, const uint8_t* pData,
                         uint32_t ulSize, uint32_t ulCount);
size_t XORFBBBound(uint16_t usRows, uint16_t usRowBytes);
size_t XORFBBWorkSize(uint16_t usRows, uint16_t usRowBytes);

// ----------------------------------------------------- LZW77 predictive code
// A 12-bit LZW code, over the transposed band or the band as it is.
inline constexpr uint32_t kLZW77MagicTransposed = 0x29ABCDEF;
inline constexpr uint32_t kLZW77MagicPlain = 0x19ABCDEF;
inline constexpr size_t iLZW77_AdditionalPoolSize = 73732;  // dictionary pool at the work area's start

// Returns the stream length (header included), -1 for a band too large or a
// work area smaller than XORLZW77WorkSize, or kBandCodeNoRoom. The work area
// holds the dictionary pool and, behind it, the transposed band.
int32_t XORLZW77_BMP_Data_En(std::span<uint8_t> out, const uint8_t* pBand, uint16_t usRowBytes,
                             uint16_t usRows, std::span<uint8_t> work, int bTranspose);
// Codes [pStart, pEnd) into out with the dictionary pool pDict; returns the
// code bytes, -3 when they passed three quarters of the input, or -4 when
// they do not fit out.
int32_t iCompress_LZW77(const uint8_t* pStart, const uint8_t* pEnd, std::span<uint8_t> out, uint8_t* pDict);
size_t XORLZW77Bound(uint16_t usRows, uint16_t usRowBytes);
size_t XORLZW77WorkSize(uint16_t usRows, uint16_t usRowBytes);

// The largest bound of the five encoders: one output buffer for any of them.
size_t BandCodeBound(uint16_t usRows, uint16_t usRowBytes);
