// How the fields of the print information block reach the frame context:
// the settings copied when a job's frame is initialised and the fields
// refreshed at page starts.
#include "pipeline/job_settings.h"

#include "core/frame.h"
#include "support/text.h"

namespace {
uint16_t Low16(uint32_t v) { return static_cast<uint16_t>(v & 0xFFFF); }

// Values outside a field's range that the renderer maps to the field's
// default rather than send a stream the printer cannot use: an unknown
// print order would store every page and replay none, so it prints in
// normal order; an unknown duplex code would reach the PCL5e header as a
// number the printer rejects, so it leaves duplex to the printer.
uint16_t ReverseOrderOf(const PINFO* p) {
    const uint16_t order = Low16(p->ulReverseOrder);
    return order <= 3 ? order : 0;
}
uint32_t DuplexOf(const PINFO* p) { return p->ulDuplexMode <= 3 ? p->ulDuplexMode : 0; }
}  // namespace

uint16_t CopiesOf(const PINFO* p) {
    // A copy count of 0 would print nothing: the page prints once.
    const uint16_t n = Low16(p->ulCopies);
    return n != 0 ? n : 1;
}

uint16_t EncodePosterSize(uint32_t ulPoster) {
    if (ulPoster <= 100) return static_cast<uint16_t>(ulPoster);
    const uint16_t v = static_cast<uint16_t>(ulPoster + 99);
    return static_cast<uint16_t>(v / 100 + 100);
}

void CopyJobSettings(FRAME* f, const PINFO* p) {
    f->usResolution = Low16(p->ulResolution);
    f->usRetMode = Low16(p->ulRetMode);
    f->usHalftoneMode = p->ulRetMode == 2 ? 1 : 0;
    f->usCopies = CopiesOf(p);
    f->usPaperSize = static_cast<uint16_t>(p->ulPaperSize & 0xFF);
    f->ulFirstPageSourceFlag = p->ulFirstPageSource;
    f->usPaperSource = Low16(p->ulFirstPageSource ? p->ulFirstSource : p->ulPaperSource);
    f->usReserved20 = Low16(p->ulReserved20);
    f->usReserved44 = Low16(p->ulReserved44);
    f->usPaperType = Low16(p->ulPaperType);
    f->usAltitude = Low16(p->ulAltitude);
    f->usDensity = Low16(p->ulDensity);
    f->usTonerSave = Low16(p->ulTonerSave);
    f->usPowerSave = Low16(p->ulPowerSave);
    f->usPagesPerSheet = Low16(p->ulPagesPerSheet);
    f->usOrientation = Low16(p->ulOrientation);
    TextCopy(f->wszOverlayName, 512, PInfoOverlayName(*p));
    f->ulOverlayMode = p->ulOverlayMode;
    f->ulOverlayParam = p->ulOverlayParam;
    f->usWatermarkMode = Low16(p->ulWatermarkMode);
    f->usBooklet = Low16(p->ulBooklet);
    f->ulDuplexMode = f->usBooklet == 1 ? 2 : DuplexOf(p);
    f->usPosterSize = EncodePosterSize(p->ulPoster);
    f->usPosterOverlap = Low16(p->ulPosterOverlap);
    f->usCustomWidth = Low16(p->ulCustomWidth);
    f->usCustomHeight = Low16(p->ulCustomHeight);
    f->usMediaParam = Low16(p->ulMediaParam);
    f->usReverseOrder = ReverseOrderOf(p);
    f->ulReserved1192 = p->ulReserved1192;
    f->ulReserved1196 = p->ulReserved1196;
    f->ulReserved1200 = p->ulReserved1200;
    f->ulWatermarkFirstOnly = p->ulWatermarkFirstOnly;
    f->ulReserved1212 = p->ulReserved1212;
    f->ulJamRecovery = p->ulJamRecovery;
    f->ulBorder = p->ulBorder;
    f->ulTimeout = p->ulTimeout;
    f->ulReserved1248 = p->ulReserved1248;
    f->ulReprint = p->ulReprint;
    f->ulRotate180 = p->ulRotate180;
    f->ulNupOrder = p->ulNupOrder;
}

void RefreshPageFrameSettings(FRAME* f, const PINFO* p) {
    f->usPageParam1204 = p->usPageParam1204;
    f->usPageParam1206 = p->usPageParam1206;
    f->usPosterOverlap = Low16(p->ulPosterOverlap);
    f->usOrientation = Low16(p->ulOrientation);
    f->usCopies = CopiesOf(p);
}

void RefreshPaper(FRAME* f, const PINFO* p, uint16_t usPaperCode) {
    if (p->ulFirstPageSource != 0 && !f->bJobHeaderPending) {
        f->usPaperSource = Low16(p->ulPaperSource);
    } else {
        f->usPaperSize = usPaperCode;
        f->usPaperType = Low16(p->ulPaperType);
        f->usPaperSource = Low16(p->ulFirstPageSource ? p->ulFirstSource : p->ulPaperSource);
    }
}

void RefreshPageSettings(FRAME* f, const PINFO* p) {
    f->ulFirstPageSourceFlag = p->ulFirstPageSource;
    RefreshPaper(f, p, Low16(p->ulPaperSize));
    f->usResolution = Low16(p->ulResolution);
    f->usCopies = CopiesOf(p);
    f->usOrientation = Low16(p->ulOrientation);
}
