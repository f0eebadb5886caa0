// PCL row codes: PackBits (PCL5e method 2, PCL XL eRLECompression) and delta
// row (PCL5e method 3), each into an output area of a given capacity, and
// the PCL5e row coder that picks a method for each row of a page and keeps
// the seed row the printer keeps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// How delta row and the row coder scan rows for changed bytes: kPortable on
// every host (SSE2 blocks on x86-64, 64-bit words elsewhere), kWide with
// AVX-512 where the processor has it. Every path gives the same bytes; a
// path asked for that the processor lacks is replaced by kPortable.
enum class PclScan : uint8_t { kPortable, kWide };
bool PclScanAvailable(PclScan scan);
// The widest path of this processor: the one the coders take unless told.
PclScan PclFastestScan();

// Returned by the encoders when they give up.
inline constexpr int32_t kPCL_GaveUp = 2147483647;
// Returned by the encoders when their output does not fit the area.
inline constexpr int32_t kPCL_NoRoom = -1;

// Worst-case output of iPCL_CompTIFF for cbRow input bytes (also when it
// gives up: it stops at most one literal and one repeat past its limit).
uint32_t iPCL_CompTIFFBound(uint32_t cbRow);
// PackBits. Returns the output length, kPCL_GaveUp once its output reaches
// three fifths of the input, or kPCL_NoRoom.
int32_t iPCL_CompTIFF(const uint8_t* pRow, uint32_t cbRow, std::span<uint8_t> out);
// Writes one delta-row group of 1 to 8 changed bytes after ulOffset unchanged
// ones (room for 2 + ulOffset / 255 + ulCount bytes); returns its size.
uint32_t emit_deltarow(uint8_t* pOut, uint32_t ulOffset, const uint8_t* pData, uint32_t ulCount);
// Delta row of cbRow bytes against the seed row. Returns the output length,
// kPCL_GaveUp when it would reach half the row, or kPCL_NoRoom.
int32_t iPCL_CompDeltaRow(const uint8_t* pSeed, const uint8_t* pRow, uint32_t cbRow, std::span<uint8_t> out);
int32_t iPCL_CompDeltaRow(const uint8_t* pSeed, const uint8_t* pRow, uint32_t cbRow, std::span<uint8_t> out,
                          PclScan scan);

// How the row coder picks a row's method.
enum class PclRowChoice : uint8_t {
    kDesigned,  // PackBits or unencoded for the first row, delta row or unencoded after it
    kCompact,   // the smallest of methods 0, 2 and 3, announcement and transfer included
};

// One row as it is to be sent: the method to announce and the transfer's
// data (which stays valid until the next row is coded).
struct PCLROW {
    uint32_t ulMethod;
    const uint8_t* pData;
    uint32_t cbData;
    bool bBlank;  // compact choice: a blank row, best sent as a vertical move
};

// The row coder of one PCL5e page: its work areas and the seed row, which
// follows the printer's (a transfer leaves the decoded row in it; leaving
// raster graphics and a vertical raster move clear it).
class PclRowCoder {
public:
    PclRowCoder() = default;
    PclRowCoder(const PclRowCoder&) = delete;
    PclRowCoder& operator=(const PclRowCoder&) = delete;
    ~PclRowCoder() { Stop(); }

    // Takes work areas for rows of ulRowSize bytes and forgets every earlier
    // row. Returns false, and codes nothing, when they cannot be allocated.
    bool Start(uint32_t ulRowSize, PclRowChoice choice, PclScan scan = PclFastestScan());
    void Stop();  // releases the work areas
    bool Started() const { return pBlock_ != nullptr; }
    uint32_t RowSize() const { return ulRowSize_; }
    PclRowChoice Choice() const { return choice_; }
    PclScan Scan() const { return scan_; }

    // The printer's seed row is now zero (raster graphics left and entered
    // again, or a vertical raster move).
    void SeedCleared();
    // Codes one row of RowSize() bytes; lCurrentMethod is the method the
    // printer holds (-1 when unknown), which the compact choice counts in.
    PCLROW Code(const uint8_t* pRow, int32_t lCurrentMethod);

    // What the one pass of Code over a row finds, before a method is chosen.
    struct RowScan {
        uint32_t used;       // bytes up to the last nonzero one; 0: a blank row
        uint32_t changed;    // bytes that differ from the seed row
        uint32_t stretches;  // stretches of changed bytes (the portable scan: 1 for any)
    };

private:
    PCLROW CodeDesigned(const uint8_t* pRow, const RowScan& scan);
    PCLROW CodeCompact(const uint8_t* pRow, const RowScan& scan, int32_t lCurrentMethod);
    int32_t DeltaFromMasks(const uint8_t* pRow, uint64_t ulLimit);

    uint8_t* pBlock_ = nullptr;
    uint8_t* pSeed_ = nullptr;   // the printer's seed row
    uint8_t* pTiff_ = nullptr;   // method 2 output
    uint8_t* pDelta_ = nullptr;  // method 3 output
    uint64_t* pMask_ = nullptr;  // the row's changed bytes against the seed row, a bit each
    uint32_t ulRowSize_ = 0;
    uint32_t ulTiffSize_ = 0;
    uint32_t ulDeltaSize_ = 0;
    bool bStoredLine_ = false;   // a row has been coded since Start
    bool bSeedZero_ = false;     // the seed row is all zero
    PclRowChoice choice_ = PclRowChoice::kDesigned;
    PclScan scan_ = PclScan::kPortable;
};

// Bytes of a PCL command "ESC*b<value><letter>".
uint32_t PclRasterCommandBytes(uint32_t ulValue);
