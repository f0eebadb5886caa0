// The page-language table.
#include "output/page_language.h"

#include "output/band_senders.h"
#include "output/job_framing.h"
#include "output/page_framing.h"

namespace {

// Builds a constant table of page languages and looks up the row for an emulation code. The TZPL
// rows, fallback included, come from one helper, so they can differ only in their band codes and
// vector flag; the other rows are spelled out. The lookup hands out a reference into the table, so
// nothing is copied.
constexpr PAGELANGUAGE kTzpl(bool bVector, BandCodes eCodes) {
    return {"TZPL",
            WritePJLHeaderData,
            WritePageHeader_HBP,
            WritePageTailer_HBP,
            ClippingFrameBuffer_BITMAP,
            ClippingFrameBuffer180_BITMAP,
            PostClippingFrameBuffer_BITMAP,
            64,
            true,
            eCodes,
            bVector};
}

// A row's position is its emulation code, so rows must not be reordered. The extra entry, index 6,
// is the fallback.
constexpr PAGELANGUAGE kLanguages[kEmulationCodes + 1] = {
    kTzpl(true, BandCodes::kPredictive),
    kTzpl(false, BandCodes::kRunLength),
    kTzpl(false, BandCodes::kPredictive),
    {"PCL", WritePJLHeaderData, WritePageHeader_PCL5e, WritePageTailer_PCL5e,
     ClippingFrameBuffer_PCL5e, ClippingFrameBuffer180_PCL5e, PostClippingFrameBuffer_PCL5e, 64,
     false, BandCodes::kNone, false},
    {"PCLXL", WritePCLXLPJLHeaderData, WritePageHeader_PCLXL, WritePageTailer_PCLXL,
     ClippingFrameBuffer_PCLXL, ClippingFrameBuffer180_PCLXL, PostClippingFrameBuffer_PCLXL, 64,
     true, BandCodes::kNone, false},
    {"BRISK", WritePJLHeaderData, WritePageHeader_OLDGDI, WritePageTailer_OLDGDI,
     ClippingFrameBuffer_OLDGDI, ClippingFrameBuffer180_OLDGDI, PostClippingFrameBuffer_OLDGDI, 256,
     true, BandCodes::kRunLength, false},
    kTzpl(false, BandCodes::kPredictive),  // codes above 5
};

}  // namespace

// Code 4 gives the PCLXL row; 6 and 255 both clamp to index 6.
const PAGELANGUAGE& PageLanguage(uint8_t ubEmulation) {
    return kLanguages[ubEmulation < kEmulationCodes ? ubEmulation : kEmulationCodes];
}
