// Page headers and tailers: the TZPL page-start and page-end records, the
// PCL5e page setup and form feed, the PCL XL page with its colour space, and
// the OLDGDI $PJL page lines.
#include "output/page_framing.h"

#include "core/bytes.h"
#include "core/memory.h"
#include "core/page.h"
#include "core/paper.h"
#include "output/channel.h"
#include "output/emulation.h"
#include "output/page_language.h"
#include "output/pclxl_tags.h"
#include "output/pjl_values.h"

namespace {

// Writes the bytes that open and close one page in each page language. WriteHeaderData and
// WriteTailerData look up the language's row by ubEmulation and call its writer, and the poster
// walk calls the pair once per tile. The PCL5e and OLDGDI headers collect text in a WorkText and
// send it in one go, the HBP writers fill binary records, and the PCL XL writers go through the
// encoder, bound anew to the channel each time. The header must be out before the page's bands and
// the tailer after them.
constexpr uint32_t kHbpPageStartSize = 17;

// Sizes 4 and 14 share one command, and size 5, which OldGdiPaperWord calls A4, takes the default.
const char* Pcl5ePaperCommand(uint32_t ulPaperSize) {
    switch (ulPaperSize) {
        case 1: return "\x1B&l2A";
        case 2: return "\x1B&l3A";
        case 3: return "\x1B&l1A";
        case 4: return "\x1B&l27A";
        case 6: return "\x1B&l100A";
        case 7: return "\x1B&l25A";
        case 9: return "\x1B&l81A";
        case 10: return "\x1B&l80A";
        case 11: return "\x1B&l90A";
        case 12: return "\x1B&l91A";
        case 14: return "\x1B&l27A";
        default: return "\x1B&l26A";  // A4, A6, C6, custom and others
    }
}

const char* Pcl5eSourceCommand(uint32_t ulPaperSource) {
    switch (ulPaperSource) {
        case 1: return "\x1B&l4H";
        case 2: return "\x1B&l5H";
        case 4: return "\x1B&l2H";
        case 6: return "\x1B&l3H";
        default: return "\x1B&l0H";
    }
}

// The trailing space belongs to the word, since the caller appends the paper source directly after
// it: "LEGAL " and "AUTO" give "LEGAL AUTO".
const char* OldGdiPaperWord(uint32_t ulPaperSize) {
    switch (ulPaperSize) {
        case 2: return "LEGAL ";
        case 3: return "EXECUTIVE ";
        case 4: return "FOLIO ";
        case 5: return "A4 ";
        case 6: return "JISB5 ";
        case 7: return "A5 ";
        case 8: return "A6 ";
        case 9: return "COM10 ";
        case 10: return "MONARCH ";
        case 11: return "DL ";
        case 12: return "C5 ";
        case 13: return "C6 ";
        case 14: return "B5 ";
        default: return "LETTER ";
    }
}

}  // namespace

void WriteHeaderData(PAGE* f) {
    if (f == nullptr) return;
    // Counted before the writer runs because the HBP header puts the low bit of this count into
    // its record. Each poster tile counts as a page.
    ++f->ulPageCount;
    PageLanguage(f->ubEmulation).pfWritePageHeader(f);
}

void WriteTailerData(PAGE* f) {
    if (f == nullptr) return;
    PageLanguage(f->ubEmulation).pfWritePageTailer(f);
}

void WritePageHeader_HBP(PAGE* f) {
    // GHND memory starts zeroed, so bytes 13 to 16, which are not set below, go out as zero.
    auto* rec = static_cast<uint8_t*>(FbGlobalAllocPtr(GHND, kHbpPageStartSize));
    if (rec == nullptr) {
        NotePageFault(f, kFaultFraming);
        return;
    }
    // Both stay 0 at a resolution other than 300, 600 or 1200.
    uint32_t width = 0;
    uint32_t height = 0;
    if (f->usResolution == 300) {
        width = f->usCustomWidth;
        height = f->usCustomHeight;
    } else if (f->usResolution == 600 || f->usResolution == 1200) {
        // The halved width is rounded up to a multiple of 32: 4961 becomes 2480 and then 2496. The
        // height is halved without rounding up.
        width = (f->usCustomWidth / 2 + 31) & ~31u;
        height = f->usCustomHeight / 2;
    }
    rec[0] = 0x00;  // page start
    rec[1] = static_cast<uint8_t>(f->usResolution / 100);
    // Hundreds of dpi fit one byte: 300 gives 3 and 1200 gives 12.
    PutBE16(rec + 2, f->usCopies);
    rec[4] = HbpPaperByte(f->usPaperSize);
    PutBE16(rec + 5, width);
    PutBE16(rec + 7, height);
    rec[9] = HbpPaperSourceByte(f->usPaperSource);
    rec[10] = 0;
    rec[11] = f->ulDuplexMode == 2 ? 0 : 1;  // binding: 0 short edge
    // In duplex this is 1 for an odd page count and 0 for an even one; in simplex it stays 0.
    rec[12] = f->ulDuplexMode != 0 ? static_cast<uint8_t>(f->ulPageCount & 1) : 0;
    myWriteSwitch(f, rec, kHbpPageStartSize);
    FbGlobalFreeAddress(rec);
}

void WritePageTailer_HBP(PAGE* f) {
    uint8_t rec[3] = {0x01, 0, 0};  // page end, copies
    PutBE16(rec + 1, f->usCopies);
    myWriteSwitch(f, rec, sizeof rec);
}

void WritePageHeader_PCL5e(PAGE* f) {
    if (f->usResolution == 1200) return;
    WorkText w(f);
    if (!w.Ok()) return;
    TEXTBLOCK& t = w.t;
    TextBlockAppend(t, Pcl5ePaperCommand(f->usPaperSize));
    TextBlockAppend(t, Pcl5eSourceCommand(f->usPaperSource));
    TextBlockAppend(t, "\x1B&l0O");
    TextBlockAppend(t, "\x1B&l2G");
    if (f->usResolution == 300) TextBlockAppend(t, "\x1B&u300D");
    if (f->usResolution == 600) TextBlockAppend(t, "\x1B&u600D");
    TextBlockAppend(t, "\x1B*r3F");
    if (f->usResolution == 300) TextBlockAppend(t, "\x1B*t300R");
    if (f->usResolution == 600) TextBlockAppend(t, "\x1B*t600R");
    // The top margin is cleared after paper size and orientation, because those commands set the
    // margins back to defaults. The cursor move follows since its vertical position is measured
    // from the top margin.
    TextBlockAppend(t, "\x1B&l0E");
    TextBlockAppend(t, "\x1B*p0Y");
    // Raster graphics start last: the resolution must already be set, and the raster begins at the
    // cursor's position.
    TextBlockAppend(t, "\x1B*r1A");
    w.Send(f);
}

void WritePageTailer_PCL5e(PAGE* f) {
    static const uint8_t kFormFeed = 0x0C;
    myWriteSwitch(f, &kFormFeed, 1);
}

// The page's BeginPage takes the attributes that precede it: on the first page
// of a job those that end the job header. The colour mapping and depth of the
// raster belong to each band's BeginImage, so the page ends at its SetCursor.
void WritePageHeader_PCLXL(PAGE* f) {
    PCL_Comp_Initialize(iPCL_EncoderWriteCallback, ChannelRefParam(f));
    PxlOperator(kPxoBeginPage);
    // The unit is a pixel, as the session header set it, so this moves the origin by 1/6 inch at
    // 600 dpi. Later coordinates, such as the cursor's (0, 0), count from there.
    PxlSInt16XYAttr(100, 100, kPxaPageOrigin);
    PxlOperator(kPxoSetPageOrigin);
    // Each number is 0x3F800000 with its low byte first, matching the little-endian binding chosen
    // in the stream header.
    static const uint8_t kScale[] = {kPxlReal32XY, 0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x80, 0x3F};
    iPCL_WriteData(kScale, sizeof kScale);  // real32_xy (1.0, 1.0)
    PxlAttribute(kPxaPageScale);
    PxlOperator(kPxoSetPageScale);
    PxlUByteAttr(1, kPxaClipMode);  // eEvenOdd
    PxlOperator(kPxoSetClipMode);
    PxlUByteAttr(0xCC, kPxaROP3);   // source copy
    PxlOperator(kPxoSetROP);
    PxlUByteAttr(1, kPxaColorSpace);   // eGray
    PxlUByteAttr(2, kPxaPaletteDepth); // e8Bit
    // The length 2 is also stored low byte first, followed by the two gray values. A set bit
    // therefore prints black, which suits bands in ink polarity.
    static const uint8_t kPalette[] = {kPxlUByteArray, kPxlUInt16, 0x02, 0x00, 0xFF, 0x00};
    iPCL_WriteData(kPalette, sizeof kPalette);  // index 0 white, index 1 black
    PxlAttribute(kPxaPaletteData);
    PxlOperator(kPxoSetColorSpace);
    PxlSInt16XYAttr(0, 0, kPxaPoint);
    PxlOperator(kPxoSetCursor);
}

void WritePageTailer_PCLXL(PAGE* f) {
    PCL_Comp_Initialize(iPCL_EncoderWriteCallback, ChannelRefParam(f));
    PxlUInt16Attr(f->usCopies, kPxaPageCopies);
    PxlOperator(kPxoEndPage);
}

void WritePageHeader_OLDGDI(PAGE* f) {
    WorkText w(f);
    if (!w.Ok()) return;
    TEXTBLOCK& t = w.t;
    TextBlockAppend(t, "$PJL RESOLUTION = ");
    // Any resolution other than 300 and 1200 is announced as 600.
    TextBlockAppend(t, f->usResolution == 300 ? "300\r\n" : f->usResolution == 1200 ? "1200\r\n" : "600\r\n");
    TextBlockAppend(t, "$PJL COPIES = ");
    TextBlockAppendNumber(t, f->usCopies);
    TextBlockAppend(t, "\r\n");
    TextBlockAppend(t, "$PJL PAGE ");
    // A custom page spells out its size, for example "CUSTOM 2480 3508 AUTO"; the last space again
    // separates the source word.
    if (f->usPaperSize == kCustomPaper) {
        TextBlockAppend(t, "CUSTOM ");
        TextBlockAppendNumber(t, f->usCustomWidth);
        TextBlockAppend(t, " ");
        TextBlockAppendNumber(t, f->usCustomHeight);
        TextBlockAppend(t, " ");
    } else {
        TextBlockAppend(t, OldGdiPaperWord(f->usPaperSize));
    }
    TextBlockAppend(t, f->usPaperSource == 4 ? "MANUAL" : "AUTO");
    TextBlockAppend(t, "\r\n");
    // Has to be the last line, because the band data follows it directly.
    TextBlockAppend(t, "$PJL BITMAP START\r\n");
    w.Send(f);
}

void WritePageTailer_OLDGDI(PAGE* f) {
    static const char kPrint[] = "$PJL PRINT 4\r\n";
    // The size less one leaves out the string's terminating zero.
    myWriteSwitch(f, kPrint, sizeof kPrint - 1);
}
