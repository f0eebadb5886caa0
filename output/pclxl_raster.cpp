// PCL XL raster: every band that holds drawing is one image (1 bit, indexed
// through the page's two-entry palette) placed at the band's first row,
// PackBits-compressed, or unencoded when PackBits gives up on it.
#include "core/memory.h"
#include "core/page.h"
#include "output/band_senders.h"
#include "output/pcl_writer.h"
#include "output/pclxl_tags.h"

namespace {

// Sends a page, a rotated page or poster tiles as PCL XL images, one per band. An entry point
// allocates a PackBits buffer for one full band, then passes a walker the callbacks and a context
// on its own stack. BeginPage must run before SendBand, because it points the PCL writer at the
// page's channel. The bands share the buffer, which the context's destructor frees when the entry
// point returns.
enum : uint8_t { kNoCompression = 0, kRLECompression = 1 };

struct PCLXLSEND {
    PAGE* f;
    uint8_t* pOut = nullptr;  // PackBits output of one band
    explicit PCLXLSEND(PAGE* pPage) : f(pPage) {}
    // Copying is deleted because two copies would both free pOut.
    PCLXLSEND(const PCLXLSEND&) = delete;
    PCLXLSEND& operator=(const PCLXLSEND&) = delete;
    uint32_t cbOut = 0;
    ~PCLXLSEND() { FbGlobalFreeAddress(pOut); }
};

// The writer's callback is module-wide, so it is installed again here, whoever used it last.
void BeginPage(void* ctx, uint16_t) {
    PCL_Comp_Initialize(iPCL_EncoderWriteCallback, ChannelRefParam(static_cast<PCLXLSEND*>(ctx)->f));
}

void SendBand(void* ctx, uint16_t usIndex, const uint8_t* pBand, uint16_t usRows, uint16_t usRowBytes,
              uint8_t /*bPlain*/) {
    auto* s = static_cast<PCLXLSEND*>(ctx);
    // Counts whole bytes, padding bits included: 600 bytes per row give 4800 pixels.
    const uint32_t width = 8u * usRowBytes;
    const uint32_t bytes = static_cast<uint32_t>(usRows) * usRowBytes;
    const int32_t y = static_cast<int32_t>(usIndex) * usRows;

    // A give-up or a negative result leaves rle false, and the band then goes out from pBand
    // unencoded.
    int32_t packed = s->pOut != nullptr ? iPCL_CompTIFF(pBand, bytes, {s->pOut, s->cbOut}) : kPCL_GaveUp;
    const bool rle = packed >= 0 && packed != kPCL_GaveUp;

    PxlSInt16XYAttr(0, y, kPxaPoint);
    PxlOperator(kPxoSetCursor);
    PxlUByteAttr(1, kPxaColorMapping);  // eIndexedPixel
    PxlUByteAttr(0, kPxaColorDepth);    // e1Bit
    PxlUInt16Attr(width, kPxaSourceWidth);
    PxlUInt16Attr(usRows, kPxaSourceHeight);
    // Same size as the source, so the image is not scaled.
    PxlUInt16XYAttr(width, usRows, kPxaDestinationSize);
    PxlOperator(kPxoBeginImage);
    PxlUInt16Attr(0, kPxaStartLine);
    PxlUInt16Attr(usRows, kPxaBlockHeight);
    PxlUByteAttr(rle ? kRLECompression : kNoCompression, kPxaCompressMode);
    if (rle)
        iPCL_TransferPCLXLBWData(s->pOut, static_cast<uint32_t>(packed));
    else
        iPCL_TransferPCLXLBWData(pBand, bytes);
}

// The PackBits buffer holds the encoder's worst case for a band of the page.
bool Allocate(PCLXLSEND& s, uint16_t usRows, uint16_t usRowBytes) {
    const uint32_t bytes = static_cast<uint32_t>(usRows) * usRowBytes;
    uint32_t size = iPCL_CompTIFFBound(bytes);
    // Keeps the buffer at least as large as the raw band.
    if (size < bytes) size = bytes;
    s.pOut = static_cast<uint8_t*>(FbGlobalAllocPtr(GHND, size));
    s.cbOut = size;
    if (s.pOut == nullptr) NotePageFault(s.f, kFaultBandWork);
    return s.pOut != nullptr;
}

}  // namespace

void ClippingFrameBuffer_PCLXL(PAGE* f) {
    PCLXLSEND s(f);
    if (!Allocate(s, f->usBandHeightBase, f->usFrameStride)) return;
    // No end callback is needed: SendBand closes its own image.
    WalkNormalBands(f, {&s, BeginPage, nullptr, SendBand});
}

void ClippingFrameBuffer180_PCLXL(PAGE* f) {
    PCLXLSEND s(f);
    if (!Allocate(s, f->usBandHeightBase, f->usFrameStride)) return;
    WalkRotatedBands(f, {&s, BeginPage, nullptr, SendBand}, kEmuPCLXL, f->usFrameStride);
}

void PostClippingFrameBuffer_PCLXL(PAGE* f, uint8_t ubPosterSize) {
    const uint32_t n = PosterTilesPerSide(ubPosterSize);
    if (n == 0) return;
    PCLXLSEND s(f);
    // A tile's rows are a fraction of the frame's: a stride of 600 with n = 2 gives 300 bytes. The
    // zero check above must stay ahead of this division.
    if (!Allocate(s, f->usBandHeightBase, static_cast<uint16_t>(f->usFrameStride / n))) return;
    WalkPosterTiles(f, {&s, BeginPage, nullptr, SendBand}, ubPosterSize);
}
