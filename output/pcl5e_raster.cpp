// PCL5e raster: every band that holds drawing goes out row by row through the
// row compressor; a band without drawing is skipped by leaving raster graphics
// and moving the cursor down by the band's height. Only at 300 and 600 dpi,
// the resolutions the PCL5e page header sets up.
//
// With the compact choice of the job (PAGE ubPclRows) each row takes its
// smallest method, and blank rows, of a band without drawing or not, are
// moved over with raster Y offsets; blank rows at the page's end are not
// sent at all.
#include "core/page.h"
#include "output/band_senders.h"
#include "output/pcl_writer.h"

namespace {

struct PCL5ESEND {
    PAGE* f;
    uint16_t usNextBand = 0;  // first band not yet sent or skipped
    uint16_t usBands = 0;     // bands of the page
    PCLRASTER raster;         // the page's rows: seed row and method
};

PclRowChoice JobRowChoice(const PAGE* f) { return f->ubPclRows == 1 ? PclRowChoice::kCompact : PclRowChoice::kDesigned; }

void SkipBand(const PAGE* f, PCLRASTER& raster) { PCL_Raster_SkipRows(raster, f->usBandHeightBase); }

void SkipUpTo(PCL5ESEND* s, uint16_t usBand) {
    for (; s->usNextBand < usBand; ++s->usNextBand) SkipBand(s->f, s->raster);
}

void BeginPage(void* ctx, uint16_t usRowBytes) {
    auto* s = static_cast<PCL5ESEND*>(ctx);
    s->usNextBand = 0;
    PCL_Comp_Initialize(iPCL_EncoderWriteCallback, ChannelRefParam(s->f));
    PCL_Raster_Begin(s->raster, usRowBytes, JobRowChoice(s->f));
}

void SendBand(void* ctx, uint16_t usIndex, const uint8_t* pBand, uint16_t usRows, uint16_t usRowBytes,
              uint8_t /*bPlain*/) {
    auto* s = static_cast<PCL5ESEND*>(ctx);
    SkipUpTo(s, usIndex);
    for (uint16_t r = 0; r < usRows; ++r) PCL_CompOneRow(s->raster, pBand + static_cast<size_t>(r) * usRowBytes);
    s->usNextBand = static_cast<uint16_t>(usIndex + 1);
}

void EndPage(void* ctx) {
    auto* s = static_cast<PCL5ESEND*>(ctx);
    SkipUpTo(s, s->usBands);
    PCL_Raster_End(s->raster);
}

bool Pcl5eResolution(const PAGE* f) { return f->usResolution == 300 || f->usResolution == 600; }

}  // namespace

void ClippingFrameBuffer_PCL5e(PAGE* f) {
    if (!Pcl5eResolution(f)) return;
    PCL5ESEND s{f, 0, PageBandCount(f), {}};
    WalkNormalBands(f, {&s, BeginPage, EndPage, SendBand});
}

void ClippingFrameBuffer180_PCL5e(PAGE* f) {
    if (!Pcl5eResolution(f)) return;
    PCL5ESEND s{f, 0, PageBandCount(f), {}};
    WalkRotatedBands(f, {&s, BeginPage, EndPage, SendBand}, kEmuPCL5e, f->usFrameStride);
}

void PostClippingFrameBuffer_PCL5e(PAGE* f, uint8_t ubPosterSize) {
    if (!Pcl5eResolution(f)) return;
    const uint32_t n = PosterTilesPerSide(ubPosterSize);
    if (n == 0 || f->usBandHeightBase == 0) return;
    const uint32_t tileHeight = f->ulFrameHeight / n;
    PCL5ESEND s{f, 0, static_cast<uint16_t>((tileHeight + f->usBandHeightBase - 1) / f->usBandHeightBase), {}};
    WalkPosterTiles(f, {&s, BeginPage, EndPage, SendBand}, ubPosterSize);
}
