// CUPS raster and PWG raster streams through libcups: 1-bit and 8-bit grey
// pages at the stream's own resolution, read a row at a time straight into
// the page builder (a page is held whole only when it has to be turned).
// The header's page size, resolution, duplex and copies are the page's hints.
#include <cups/raster.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <vector>

#include "source/document_sources.h"

namespace {

// With both sides held to this limit, a row takes at most 100000 bytes at 8 bits and 12500 at 1
// bit.
constexpr uint32_t kMaxSide = 100000;

// Reads forward only. NextPage loads a header into h_ and sets rowsLeft_ to its height, ReadRow
// counts that down, and the next NextPage skips what is left, so a page can be drawn once at most.
class RasterSource : public PageSource {
public:
    RasterSource(int fd, bool ownFd, std::string prefix, DocumentFormat format, std::string name)
        : fd_(fd), ownFd_(ownFd), prefix_(std::move(prefix)), format_(format), name_(std::move(name)) {
        // Opened in the body, after every member has its initial value: libcups may call ReadCb
        // during the open, and that uses prefixUsed_ and consumed_. It also keeps this pointer, so
        // the object must stay at its address.
        raster_ = cupsRasterOpenIO(&RasterSource::ReadCb, this, CUPS_RASTER_READ);
    }
    ~RasterSource() override {
        if (raster_ != nullptr) cupsRasterClose(raster_);
        // An fd that is not owned stays open, with its position wherever reading stopped.
        if (ownFd_) close(fd_);
    }
    bool opened() const { return raster_ != nullptr; }

    DocumentFormat Format() const override { return format_; }
    int PageCount() const override { return -1; }

    bool NextPage(SourcePageInfo* info, SourceStatus* status) override {
        *status = {};
        // The next header follows the last row directly, so rows left undrawn have to be read
        // first or they would be taken for a header.
        if (!SkipRest(status)) return false;
        const uint64_t before = consumed_;
        if (cupsRasterReadHeader2(raster_, &h_) == 0) {
            // The end of the stream, unless a header was begun (or the stream
            // was not a raster at all).
            if (consumed_ != before || pages_ == 0)
                *status = Bad(pages_ == 0 && consumed_ == before ? "a raster stream without pages"
                                                                 : "the raster stream ends inside a page header");
            // With a page already read and no new byte since, this returns false with an Ok
            // status, which is how the caller tells the end from a failure.
            return false;
        }
        ++pages_;
        std::string why;
        // rowsLeft_ is still 0 here and is set only after this check, so DrawPage refuses a page
        // whose header was rejected.
        if (!Consistent(&why)) {
            *status = Bad("page " + std::to_string(pages_) + ": inconsistent raster header (" + why + ")");
            return false;
        }
        rowsLeft_ = h_.cupsHeight;
        *info = SourcePageInfo{};
        info->number = pages_;
        info->pixelWidth = h_.cupsWidth;
        info->pixelHeight = h_.cupsHeight;
        info->xdpi = h_.HWResolution[0];
        info->ydpi = h_.HWResolution[1];
        info->widthPt = h_.cupsPageSize[0] > 0 ? h_.cupsPageSize[0] : h_.PageSize[0];
        info->heightPt = h_.cupsPageSize[1] > 0 ? h_.cupsPageSize[1] : h_.PageSize[1];
        // Without a stated size the pixels decide: 4960 pixels at 600 dpi give 4960 * 72 / 600 =
        // 595.2 points. One missing side replaces both.
        if (!(info->widthPt > 0 && info->heightPt > 0)) {
            info->widthPt = h_.cupsWidth * 72.0 / h_.HWResolution[0];
            info->heightPt = h_.cupsHeight * 72.0 / h_.HWResolution[1];
        }
        // There is one hint for two axes, so the finer wins: 600 x 300 dpi gives 600.
        info->hints.resolution = std::max(h_.HWResolution[0], h_.HWResolution[1]);
        info->hints.copies = h_.NumCopies;
        // 1 is one-sided, 2 duplex, 3 duplex with tumble; Tumble without Duplex still gives 1.
        info->hints.duplex = h_.Duplex ? (h_.Tumble ? 3 : 2) : 1;
        return true;
    }

    SourceStatus DrawPage(const PageTarget& target, const RecordSink& sink) override {
        // The two are equal only while no row has been read, so this refuses a second draw, a draw
        // after a partial one and a draw before NextPage.
        if (rowsLeft_ != h_.cupsHeight || rowsLeft_ == 0) return Bad("no current page to draw");
        const PixelFormat f = h_.cupsBitsPerPixel == 1 ? PixelFormat::Bits1 : PixelFormat::Grey8;
        // The page's size at the job's resolution.
        const double w = double(h_.cupsWidth) * target.resolution / h_.HWResolution[0];
        // Each axis is scaled by its own resolution, which evens out unequal ones: 4800 x 3300
        // pixels at 600 x 300 dpi become 4800 x 6600 for a 600 dpi job.
        const double ht = double(h_.cupsHeight) * target.resolution / h_.HWResolution[1];
        PagePlacement p = PlacePage(w, ht, target, false);
        // In a quarter turn a source row becomes a column of the frame, so every row has to be in
        // memory before the first output row is complete.
        if (p.rotation != PageRotation::None) {
            PageImage image;
            image.Reset(h_.cupsWidth, h_.cupsHeight, f);
            for (uint32_t y = 0; y < h_.cupsHeight; ++y)
                if (SourceStatus st = ReadRow(image.Row(y), y); !st.ok()) return st;
            return DrawPageImage(image, p, sink);
        }
        PageBuilder b(sink);
        SourceStatus st = b.StartPage(h_.cupsWidth, h_.cupsHeight, f, p);
        std::vector<uint8_t> row(h_.cupsBytesPerLine);
        // Stops at the first failed read or refused row, and EndPage runs only after all rows went
        // through. Rows not read stay counted in rowsLeft_ for SkipRest.
        for (uint32_t y = 0; st.ok() && y < h_.cupsHeight; ++y) {
            st = ReadRow(row.data(), y);
            if (st.ok()) st = b.PushRow(row.data());
        }
        if (st.ok()) st = b.EndPage();
        return st;
    }

private:
    static ssize_t ReadCb(void* ctx, unsigned char* buffer, size_t length) {
        auto* self = static_cast<RasterSource*>(ctx);
        // Prefix and descriptor are not mixed in one call: with 4 prefix bytes left and 8 wanted,
        // this returns 4 and the next call reads the descriptor.
        if (self->prefixUsed_ < self->prefix_.size()) {  // the bytes read to tell the format
            const size_t n = std::min(length, self->prefix_.size() - self->prefixUsed_);
            std::copy_n(self->prefix_.data() + self->prefixUsed_, n, buffer);
            self->prefixUsed_ += n;
            self->consumed_ += n;
            return ssize_t(n);
        }
        for (;;) {
            const ssize_t n = read(self->fd_, buffer, length);
            // A signal that interrupts the read is no error; passed on, it would look like a
            // broken stream.
            if (n < 0 && errno == EINTR) continue;
            if (n > 0) self->consumed_ += uint64_t(n);
            return n;
        }
    }

    SourceStatus Bad(const std::string& what) const { return SourceStatus::Fail(SourceCode::BadInput, name_ + ": " + what); }

    // Runs before any header value is used as a size or a divisor, so NextPage and DrawPage do
    // their arithmetic unchecked.
    bool Consistent(std::string* why) const {
        if (h_.cupsWidth == 0 || h_.cupsHeight == 0 || h_.cupsWidth > kMaxSide || h_.cupsHeight > kMaxSide)
            return *why = "a page of " + std::to_string(h_.cupsWidth) + " x " + std::to_string(h_.cupsHeight) + " pixels", false;
        if (!((h_.cupsBitsPerColor == 1 || h_.cupsBitsPerColor == 8) && h_.cupsBitsPerPixel == h_.cupsBitsPerColor))
            return *why = std::to_string(h_.cupsBitsPerPixel) + " bits a pixel (1-bit and 8-bit grey are read)", false;
        if (h_.cupsColorSpace != CUPS_CSPACE_K && h_.cupsColorSpace != CUPS_CSPACE_W && h_.cupsColorSpace != CUPS_CSPACE_SW)
            return *why = "colour space " + std::to_string(h_.cupsColorSpace) + " (grey and black are read)", false;
        // Rows must be packed without extra padding: 2550 pixels at 1 bit need (2550 + 7) / 8 =
        // 319 bytes. Row buffers and the inversion in ReadRow rely on this length.
        if (h_.cupsBytesPerLine != (uint64_t{h_.cupsWidth} * h_.cupsBitsPerPixel + 7) / 8)
            return *why = std::to_string(h_.cupsBytesPerLine) + " bytes a line for " + std::to_string(h_.cupsWidth) + " pixels", false;
        // Zero would divide by zero in the size calculations of NextPage and DrawPage.
        if (h_.HWResolution[0] == 0 || h_.HWResolution[1] == 0 || h_.HWResolution[0] > 10000 || h_.HWResolution[1] > 10000)
            return *why = "resolution " + std::to_string(h_.HWResolution[0]) + " x " + std::to_string(h_.HWResolution[1]), false;
        return true;
    }

    // Row y of the page, in the page source's polarity (1 = black, 0 = black grey).
    SourceStatus ReadRow(uint8_t* row, uint32_t y) {
        if (cupsRasterReadPixels(raster_, row, h_.cupsBytesPerLine) != h_.cupsBytesPerLine)
            return Bad("page " + std::to_string(pages_) + " ends at row " + std::to_string(y) + " of " +
                       std::to_string(h_.cupsHeight) + " (a truncated raster stream)");
        --rowsLeft_;
        // 1-bit black (K) is the builder's polarity; grey (W, SW) at 8 bits too.
        const bool invert = (h_.cupsBitsPerPixel == 1) != (h_.cupsColorSpace == CUPS_CSPACE_K);
        // Inverts 1-bit W and SW and 8-bit K; 1-bit K and 8-bit W and SW pass as they are. Full
        // ink in 8-bit K, 255, becomes 0. At 1 bit the unused bits ending a row are flipped too.
        if (invert)
            for (uint32_t i = 0; i < h_.cupsBytesPerLine; ++i) row[i] = uint8_t(~row[i]);
        return {};
    }

    // Reads past the rows of a page that was not drawn.
    bool SkipRest(SourceStatus* status) {
        std::vector<uint8_t> row(rowsLeft_ > 0 ? h_.cupsBytesPerLine : 0);
        // h_ still describes the page being skipped, and ReadRow lowers rowsLeft_, which ends the
        // loop.
        while (rowsLeft_ > 0) {
            *status = ReadRow(row.data(), h_.cupsHeight - rowsLeft_);
            if (!status->ok()) return false;
        }
        return true;
    }

    int fd_;
    bool ownFd_;
    std::string prefix_;
    size_t prefixUsed_ = 0;
    DocumentFormat format_;
    std::string name_;
    cups_raster_t* raster_ = nullptr;
    cups_page_header2_t h_{};
    uint32_t pages_ = 0, rowsLeft_ = 0;
    // Bytes handed to libcups, prefix included; NextPage compares it around a header read.
    uint64_t consumed_ = 0;
};

}  // namespace

std::unique_ptr<PageSource> OpenRasterFd(int fd, bool ownFd, std::string prefix, DocumentFormat format,
                                         const std::string& name, SourceStatus* status) {
    auto s = std::make_unique<RasterSource>(fd, ownFd, std::move(prefix), format, name);
    // On failure the destructor of s closes an owned fd, so the caller must not close it again.
    if (!s->opened()) {
        *status = SourceStatus::Fail(SourceCode::BadInput, name + ": not a CUPS or PWG raster stream");
        return nullptr;
    }
    *status = {};
    return s;
}
