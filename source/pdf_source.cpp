// PDF documents through poppler's core classes (PDFDoc, SplashOutputDev):
// each page rendered in 8-bit grey at the resolution its placement asks for
// (so an N-up cell gets the page rendered at the reduced size), without
// anti-aliasing of text and vector art, and handed to the page builder row
// by row straight from the renderer's bitmap, so the page image is held once
// (a turned page is turned a strip at a time on the way).
#include <GlobalParams.h>
#include <Page.h>
#include <PDFDoc.h>
#include <SplashOutputDev.h>
#include <goo/GooString.h>
#include <splash/SplashBitmap.h>

#include <malloc.h>

#include <algorithm>
#include <mutex>

#include "source/document_sources.h"

namespace {

// poppler reports damage on standard error; the page source reports it itself.
void Quiet(ErrorCategory, Goffset, const char*) {}

// poppler's output device, telling whether a page was started on it: its
// bitmap is kept from page to page, so a page that poppler never started
// would otherwise be read as the previous one.
class PageOutputDev : public SplashOutputDev {
public:
    using SplashOutputDev::SplashOutputDev;
    void startPage(int pageNum, GfxState* state, XRef* xref) override {
        started = true;
        SplashOutputDev::startPage(pageNum, state, xref);
    }
    bool started = false;
};

class PdfSource : public PageSource {
public:
    PdfSource(std::unique_ptr<GlobalParamsIniter> params, std::unique_ptr<PDFDoc> doc, std::string name)
        : params_(std::move(params)), doc_(std::move(doc)), name_(std::move(name)) {}

    DocumentFormat Format() const override { return DocumentFormat::Pdf; }
    int PageCount() const override { return doc_->getNumPages(); }

    bool NextPage(SourcePageInfo* info, SourceStatus* status) override {
        *status = {};
        page_ = nullptr;
        if (next_ >= doc_->getNumPages()) return false;
        const int index = next_++;
        page_ = doc_->getCatalog()->getPage(index + 1);
        if (!page_) {
            *status = SourceStatus::Fail(SourceCode::BadInput, name_ + ": page " + std::to_string(index + 1) + " cannot be read");
            return false;
        }
        const PDFRectangle* box = page_->getCropBox();
        double w = box->x2 - box->x1, h = box->y2 - box->y1;
        const int rotate = page_->getRotate();
        if (rotate == 90 || rotate == 270) std::swap(w, h);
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
        page_ = nullptr;
        const int number = next_;
        PagePlacement p = PlacePage(widthPt_ * target.resolution / 72, heightPt_ * target.resolution / 72, target, true);
        const double dpi = target.resolution * p.scale;
        // A turned page is rendered whole as it stands and turned on the way
        // to the builder, so that it is poppler's rendering of the page
        // exactly, turned. Otherwise only the part inside the frame is
        // rendered, in one piece: poppler places text by the slice it
        // renders, so slices would move glyphs by a pixel against a whole
        // page's rendering.
        int64_t x0 = 0, y0 = 0, x1 = p.height, y1 = p.width;
        if (p.rotation == PageRotation::None) {
            x0 = std::max<int64_t>(0, -int64_t{p.left});
            y0 = std::max<int64_t>(0, -int64_t{p.top});
            x1 = std::min<int64_t>(p.width, int64_t{p.frameWidth} - p.left);
            y1 = std::min<int64_t>(p.height, int64_t{p.frameHeight} - p.top);
            if (x1 <= x0 || y1 <= y0) return {};  // nothing of the page lands on the frame
        }
        PageOutputDev& out = Renderer();
        out.started = false;
        doc_->displayPageSlice(&out, number, dpi, dpi, 0, false, true, false, int(x0), int(y0), int(x1 - x0),
                               int(y1 - y0), nullptr, nullptr, nullptr, nullptr, true);
        SplashBitmap* bitmap = out.getBitmap();
        if (!out.started || !bitmap || bitmap->getMode() != splashModeMono8 || bitmap->getWidth() <= 0 ||
            bitmap->getHeight() <= 0 || !bitmap->getDataPtr())
            return Unrendered(number);
        // The rows are read where poppler drew them.
        const auto* rows = reinterpret_cast<const uint8_t*>(bitmap->getDataPtr());
        const size_t stride = size_t(bitmap->getRowSize());
        const uint32_t width = uint32_t(bitmap->getWidth()), height = uint32_t(bitmap->getHeight());
        PagePlacement place = p;
        if (p.rotation == PageRotation::None) {  // the part rendered
            place.left = static_cast<int32_t>(p.left + x0);
            place.top = static_cast<int32_t>(p.top + y0);
            place.width = width;
            place.height = height;
        }
        return DrawPageRows(rows, stride, width, height, PixelFormat::Grey8, place, sink);
    }

private:
    // The renderer: 8-bit grey on white paper, rows padded to 4 bytes, top
    // row first, thin lines as poppler draws them by default; no
    // anti-aliasing of text or vector art and no font hinting, so black
    // stays black. One for the whole document, as poppler's own tools use
    // it: each page starts by clearing the whole bitmap (kept while the pages
    // keep their size, so its memory is not faulted in afresh for every
    // page), and the fonts loaded for one page serve the next.
    PageOutputDev& Renderer() {
        if (!out_) {
            SplashColor paper = {0xFF, 0xFF, 0xFF};
            out_ = std::make_unique<PageOutputDev>(splashModeMono8, 4, false, paper, true, splashThinLineDefault);
            out_->setFontAntialias(false);
            out_->setVectorAntialias(false);
            out_->setFreeTypeHinting(false, false);
            out_->startDoc(doc_.get());
        }
        return *out_;
    }

    SourceStatus Unrendered(int number) const {
        return SourceStatus::Fail(SourceCode::NotSupported, name_ + ": page " + std::to_string(number) + " cannot be rendered");
    }

    std::unique_ptr<GlobalParamsIniter> params_;  // poppler's settings, for as long as the document is open
    std::unique_ptr<PDFDoc> doc_;
    std::unique_ptr<PageOutputDev> out_;  // made for the first page drawn
    std::string name_;
    Page* page_ = nullptr;  // the current page, owned by the document
    int next_ = 0;
    double widthPt_ = 0, heightPt_ = 0;
};

}  // namespace

std::unique_ptr<PageSource> OpenPdfFile(const std::string& path, const std::string& name, SourceStatus* status) {
    static std::once_flag once;
    std::call_once(once, [] {
        // A page image of tens of MiB is allocated and freed for every page
        // size and every document; with glibc's sliding threshold such
        // blocks would come from the heap after the first one and fragment
        // it, so memory would grow with the page count. Blocks above 1 MiB
        // are mapped and given back instead.
        mallopt(M_MMAP_THRESHOLD, 1 << 20);
    });
    // poppler's settings (fonts, the error callback) live while a document
    // is open; the first one sets them up.
    auto params = std::make_unique<GlobalParamsIniter>(Quiet);
    // Empty passwords, so that a document encrypted for its permissions
    // alone opens.
    auto doc = std::make_unique<PDFDoc>(std::make_unique<GooString>(path), GooString(""), GooString(""));
    if (!doc->isOk()) {
        *status = doc->getErrorCode() == errEncrypted
                      ? SourceStatus::Fail(SourceCode::BadInput, name + ": an encrypted PDF (it needs a password)")
                      : SourceStatus::Fail(SourceCode::BadInput, name + ": a damaged PDF (it cannot be read)");
        return nullptr;
    }
    if (doc->getNumPages() <= 0) {
        *status = SourceStatus::Fail(SourceCode::BadInput, name + ": an empty PDF (no pages)");
        return nullptr;
    }
    *status = {};
    return std::make_unique<PdfSource>(std::move(params), std::move(doc), name);
}

