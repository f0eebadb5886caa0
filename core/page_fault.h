// The failure record of a job: the first page that could not be rendered or
// sent whole, and why. The job's state carries it (PAGE::fault); the end of
// page and the end of document report it by returning 0 and leaving its code
// as the thread's last error (PageFaultCode), which the host turns back into
// the page and the cause (DecodePageFault, PageFaultText).
#pragma once

#include <cstdint>
#include <string>

// Why a page could not be printed whole.
enum PAGEFAULTCAUSE : uint16_t {
    kFaultNone = 0,
    kFaultBandWork,      // the band sender's work buffers could not be allocated
    kFaultPageIndex,     // the page index of the stored pages could not be allocated
    kFaultBandCommit,    // band memory could not be committed
    kFaultDrawing,       // a brush, glyph, pattern or image block could not be allocated
    kFaultPortWrite,     // the printer port refused a write
    kFaultStartPage,     // the spooler refused to start a page
    kFaultEndPage,       // the spooler refused to end a page
    kFaultStoreWrite,    // the page store could not be written or read back
    kFaultSheetReserve,  // the memory of a sheet could not be reserved
    kFaultStoreCreate,   // the page store could not be created: printed in the order given
    kFaultDisplayList,   // a display-list or replay buffer could not be allocated
    kFaultVectorPath,    // the vector translation ran out of memory: the page went out as bands
    kFaultOverlayOpen,   // an overlay or watermark file could not be opened: the page went without it
    kFaultFraming,       // a job or page header or tailer could not be built
    kFaultRecordFile,    // an overlay or watermark being recorded could not be created or written
    kFaultCutRecord,     // the page's data ends inside a display-list record
    // Settings the renderer refuses: the document (page 0) or the page whose
    // start carried them is not printed.
    kFaultResolution,    // a resolution other than 300, 600 or 1200 dpi
    kFault1200Pcl5e,     // 1200 dpi asked of PCL5e
    kFaultPaperCode,     // a paper code outside the paper table
    kFaultRowWidth,      // a page row wider than 65535 pixels
    kFaultPosterTiles,   // a poster of more than 6 tiles per side
    kFaultGeometry,      // a page size outside the frame's limits
    kFaultEmulation,     // an emulation code of the settings outside 0 to 5
    kFaultLongRecord,    // a display-list record longer than the whole buffer
    kFaultCount  // at most 32: the cause travels in 5 bits
};
static_assert(kFaultCount <= 32);

// The causes whose page is printed whole, in another form or order than
// asked for: the document's end reports them, the page calls do not fail.
inline bool PageFaultDegraded(uint16_t cause) {
    return cause == kFaultStoreCreate || cause == kFaultVectorPath || cause == kFaultOverlayOpen;
}

// The causes that are a refusal of the job's settings or data rather than a
// failure of the renderer or the platform.
inline bool PageFaultRefusal(uint16_t cause) { return cause >= kFaultResolution && cause < kFaultCount; }

struct PAGEFAULT {
    uint32_t ulPage;   // page of the job (1 = first); 0 for the document's start
    uint16_t usCause;  // PAGEFAULTCAUSE
};

// A page failure travels as an application-defined last error: bit 29 (the
// applications' bit), bit 27 (this record), the cause in bits 20..24 and the
// page in bits 0..19. Distinct from the platform's errno codes (bit 29 with
// a value below 4096).
inline constexpr uint32_t kPageFaultTag = 0x28000000u;
inline constexpr uint32_t kPageFaultPageMask = 0xFFFFFu;

inline uint32_t PageFaultCode(const PAGEFAULT& fault) {
    const uint32_t page = fault.ulPage < kPageFaultPageMask ? fault.ulPage : kPageFaultPageMask;
    return kPageFaultTag | (uint32_t(fault.usCause & 0x1F) << 20) | page;
}

// True when `code` is a page failure; fills *fault.
inline bool DecodePageFault(uint32_t code, PAGEFAULT* fault) {
    if ((code & 0xFE000000u) != kPageFaultTag) return false;
    const uint16_t cause = uint16_t((code >> 20) & 0x1F);
    if (cause == kFaultNone || cause >= kFaultCount) return false;
    fault->usCause = cause;
    fault->ulPage = code & kPageFaultPageMask;
    return true;
}

inline const char* PageFaultText(uint16_t cause) {
    switch (cause) {
    case kFaultBandWork: return "the band sender's work buffers could not be allocated";
    case kFaultPageIndex: return "the index of the stored pages could not be allocated";
    case kFaultBandCommit: return "band memory could not be committed";
    case kFaultDrawing: return "a brush, glyph or image block could not be allocated";
    case kFaultPortWrite: return "the printer port refused a write";
    case kFaultStartPage: return "the spooler refused to start a page";
    case kFaultEndPage: return "the spooler refused to end a page";
    case kFaultStoreWrite: return "the page store could not be written";
    case kFaultSheetReserve: return "the memory of a sheet could not be reserved";
    case kFaultStoreCreate: return "the page store could not be created (pages printed in the order given)";
    case kFaultDisplayList: return "a display-list buffer could not be allocated";
    case kFaultVectorPath: return "the vector translation ran out of memory (page sent as bands)";
    case kFaultRecordFile: return "the overlay or watermark file could not be created or written";
    case kFaultFraming: return "a job or page header or tailer could not be built";
    case kFaultOverlayOpen: return "an overlay or watermark file could not be opened (page printed without it)";
    case kFaultCutRecord: return "the page's data ends inside a display-list record";
    case kFaultResolution: return "the resolution is not one the printer takes (300, 600, 1200 dpi)";
    case kFault1200Pcl5e: return "PCL5e pages cannot be printed at 1200 dpi";
    case kFaultPaperCode: return "the paper code is not one of the printer's (0 to 15)";
    case kFaultRowWidth: return "a row of the page is wider than the printer takes (65535 pixels)";
    case kFaultPosterTiles: return "a poster has at most 6 tiles per side";
    case kFaultGeometry: return "the page's size is outside what the frame can hold";
    case kFaultEmulation: return "the emulation code of the settings names none of the printer's languages (0 to 5)";
    case kFaultLongRecord: return "a display-list record is longer than the display-list buffer";
    default: return "unknown failure";
    }
}

// The line the host prints for a failure record: "the document was refused:
// CAUSE" before any page, "page N was refused: CAUSE" for settings refused
// at a page start, "page N could not be printed: CAUSE" for a page lost and
// "page N was printed differently: CAUSE" for a degraded one.
inline std::string PageFaultReport(const PAGEFAULT& fault) {
    const std::string cause = PageFaultText(fault.usCause);
    if (fault.ulPage == 0) return "the document was refused: " + cause;
    const std::string page = "page " + std::to_string(fault.ulPage);
    if (PageFaultRefusal(fault.usCause)) return page + " was refused: " + cause;
    if (PageFaultDegraded(fault.usCause)) return page + " was printed differently: " + cause;
    return page + " could not be printed: " + cause;
}
