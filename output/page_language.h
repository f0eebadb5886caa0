// The page languages: one row per emulation code with everything that
// depends on it (the writers of the job and of each page, the band senders,
// the band geometry, the resolutions served, the band codes of its band
// records and whether small pages take the vector path). Every decision by
// emulation code reads this table.
#pragma once

#include <cstdint>

#include "core/page.h"

using PAGEWRITER = void (*)(PAGE* pPage);
using SENDFUNC = void (*)(PAGE* pPage);
using POSTSENDFUNC = void (*)(PAGE* pPage, uint8_t ubPosterSize);

// The band codes a language's band records use.
enum class BandCodes : uint8_t {
    kNone,       // no band records of its own (PCL rows or PackBits)
    kPredictive, // FBB, or LZW77 for pattern-free bands below 1200 dpi
    kRunLength,  // word dictionary, row run-length or run map, the smallest
};

struct PAGELANGUAGE {
    const char* szName;                    // as its job header announces it
    PAGEWRITER pfWriteJobHeader;           // once per job, before the first page
    PAGEWRITER pfWritePageHeader;          // WritePageHeader
    PAGEWRITER pfWritePageTailer;          // WritePageTailer
    SENDFUNC pfSendFrameBuffer;            // SendFrameBuffer
    SENDFUNC pfSendFrameBuffer180;         // SendFrameBuffer180
    POSTSENDFUNC pfPostSendFrameBuffer;    // PostSendFrameBuffer
    uint16_t usBandRows300;                // rows per transmitted band at 300 dpi (128 above)
    bool b1200Dpi;                         // pages at 1200 dpi can be printed
    BandCodes eBandCodes;
    bool bVectorPath;                      // pages may take the vector path
};

inline constexpr int kEmulationCodes = 6;
// The row of an emulation code. A code above 5 has no row of its own: it is
// served as TZPL with the predictive codes, without the vector path.
const PAGELANGUAGE& PageLanguage(uint8_t ubEmulation);
