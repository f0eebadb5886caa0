// PDF documents through poppler's C++ library: each page rendered in 8-bit
// grey at the resolution its placement asks for (so an N-up cell gets the
// page rendered at the reduced size), without anti-aliasing of text and
// vector art, and handed to the page builder row by row from poppler's own
// image (a turned page is turned first).
#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "source/document_sources.h"

namespace {

// poppler reports damage on standard error; the page source reports it itself.
void Quiet(const std::string&, void*) {}

class PdfSource : public PageSource {
public:
    PdfSource(std::unique_ptr<poppler::document> doc, std::string name) : doc_(std::move(doc)), name_(std::move(name)) {
        renderer_.set_render_hints(0);  // no anti-aliasing, no hinting
        renderer_.set_image_format(poppler::image::format_gray8);
        renderer_.set_paper_color(0xFFFFFFFF);
    }

    DocumentFormat Format() const override { return DocumentFormat::Pdf; }
    int PageCount() const override { return doc_->pages(); }

    bool NextPage(SourcePageInfo* info, SourceStatus* status) override {
        *status = {};
        page_.reset();
        if (next_ >= doc_->pages()) return false;
        const int index = next_++;
        page_.reset(doc_->create_page(index));
        if (!page_) {
            *status = SourceStatus::Fail(SourceCode::BadInput, name_ + ": page " + std::to_string(index + 1) + " cannot be read");
            return false;
        }
        const poppler::rectf box = page_->page_rect(poppler::crop_box);
        double w = box.width(), h = box.height();
        const auto o = page_->orientation();
        if (o == poppler::page::landscape || o == poppler::page::seascape) std::swap(w, h);
        if (!(w > 0 && h > 0)) {
            *status = SourceStatus::Fail(SourceCode::BadInput, name_ + ": page " + std::to_string(index + 1) + " has no size");
            return false;
        }
        *info = SourcePageInfo{};
        info->number = static_cast<uint32_t>(index + 1);
        info->widthPt = w;
        info->heightPt = h;
        info->document = true;
        widthPt_ = w;
        heightPt_ = h;
        return true;
    }

    SourceStatus DrawPage(const PageTarget& target, const RecordSink& sink) override {
        if (!page_) return SourceStatus::Fail(SourceCode::BadInput, name_ + ": no current page to draw");
        const uint32_t number = static_cast<uint32_t>(next_);
        PagePlacement p = PlacePage(widthPt_ * target.resolution / 72, heightPt_ * target.resolution / 72, target, true);
        const double dpi = target.resolution * p.scale;
        if (p.rotation != PageRotation::None) {
            // A turned page is rendered as it stands and turned here, so that
            // it is poppler's rendering of the page exactly, turned.
            poppler::image img = renderer_.render_page(page_.get(), dpi, dpi, 0, 0, int(p.height), int(p.width));
            page_.reset();
            if (!img.is_valid() || img.format() != poppler::image::format_gray8) return Unrendered(number);
            const PageImage turned =
                TurnedQuarter(reinterpret_cast<const uint8_t*>(img.const_data()), size_t(img.bytes_per_row()),
                              uint32_t(img.width()), uint32_t(img.height()), PixelFormat::Grey8,
                              p.rotation == PageRotation::Cw90);
            p.rotation = PageRotation::None;
            return DrawPageImage(turned, p, sink);
        }
        // Only the part of the page inside the frame is rendered.
        const int64_t x0 = std::max<int64_t>(0, -int64_t{p.left}), y0 = std::max<int64_t>(0, -int64_t{p.top});
        const int64_t x1 = std::min<int64_t>(p.width, int64_t{p.frameWidth} - p.left);
        const int64_t y1 = std::min<int64_t>(p.height, int64_t{p.frameHeight} - p.top);
        if (x1 <= x0 || y1 <= y0) return {};  // nothing of the page lands on the frame
        // The page is rendered in one piece: poppler places text by the
        // slice it renders, so slices would move glyphs by a pixel against a
        // whole page's rendering.
        poppler::image img = renderer_.render_page(page_.get(), dpi, dpi, int(x0), int(y0), int(x1 - x0), int(y1 - y0));
        page_.reset();
        if (!img.is_valid() || img.format() != poppler::image::format_gray8) return Unrendered(number);
        PagePlacement part = p;
        part.left = static_cast<int32_t>(p.left + x0);
        part.top = static_cast<int32_t>(p.top + y0);
        part.width = static_cast<uint32_t>(img.width());
        part.height = static_cast<uint32_t>(img.height());
        PageBuilder b(sink);
        SourceStatus st = b.StartPage(part.width, part.height, PixelFormat::Grey8, part);
        if (st.ok()) st = b.PushRows(reinterpret_cast<const uint8_t*>(img.const_data()), size_t(img.bytes_per_row()), part.height);
        if (st.ok()) st = b.EndPage();
        return st;
    }

private:
    SourceStatus Unrendered(uint32_t number) const {
        return SourceStatus::Fail(SourceCode::NotSupported, name_ + ": page " + std::to_string(number) + " cannot be rendered");
    }

    std::unique_ptr<poppler::document> doc_;
    std::string name_;
    poppler::page_renderer renderer_;
    std::unique_ptr<poppler::page> page_;
    int next_ = 0;
    double widthPt_ = 0, heightPt_ = 0;
};

}  // namespace

std::unique_ptr<PageSource> OpenPdfFile(const std::string& path, const std::string& name, SourceStatus* status) {
    static std::once_flag once;
    std::call_once(once, [] {
        poppler::set_debug_error_function(Quiet, nullptr);
        // A page image of tens of MiB is allocated and freed for every page;
        // with glibc's sliding threshold such blocks would come from the heap
        // after the first page and fragment it, so memory would grow with the
        // page count. Blocks above 1 MiB are mapped and given back instead.
        mallopt(M_MMAP_THRESHOLD, 1 << 20);
    });
    std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(path));
    if (!doc) {
        *status = SourceStatus::Fail(SourceCode::BadInput, name + ": a damaged PDF (it cannot be read)");
        return nullptr;
    }
    if (doc->is_locked()) {
        *status = SourceStatus::Fail(SourceCode::BadInput, name + ": an encrypted PDF (it needs a password)");
        return nullptr;
    }
    if (doc->pages() <= 0) {
        *status = SourceStatus::Fail(SourceCode::BadInput, name + ": an empty PDF (no pages)");
        return nullptr;
    }
    *status = {};
    return std::make_unique<PdfSource>(std::move(doc), name);
}

