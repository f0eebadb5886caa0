// A page image file (PBM, PGM, PNG) as a document of one page. Its rows go
// to the page builder as they are read, a strip at a time, so no page image
// is held; only a page that must be turned is read whole first.
#include <vector>

#include "source/document_sources.h"
#include "source/image_file.h"

namespace {

constexpr uint32_t kRowsPerRead = 128;

class ImageSource : public PageSource {
public:
    ImageSource(std::unique_ptr<ImageRows> rows, DocumentFormat format) : rows_(std::move(rows)), format_(format) {}

    DocumentFormat Format() const override { return format_; }
    int PageCount() const override { return 1; }

    bool NextPage(SourcePageInfo* info, SourceStatus* status) override {
        *status = {};
        if (done_) return false;
        done_ = true;
        *info = SourcePageInfo{};
        info->number = 1;
        info->pixelWidth = rows_->Width();
        info->pixelHeight = rows_->Height();
        // Taken at the job's resolution: 600 dpi sizes in points.
        info->widthPt = rows_->Width() * 72.0 / 600;
        info->heightPt = rows_->Height() * 72.0 / 600;
        return true;
    }

    SourceStatus DrawPage(const PageTarget& target, const RecordSink& sink) override {
        if (!done_ || drawn_) return SourceStatus::Fail(SourceCode::BadInput, "no current page to draw");
        drawn_ = true;  // the page is drawn once
        ImageRows& in = *rows_;
        const PagePlacement p = PlacePage(in.Width(), in.Height(), target, false);
        const size_t rowBytes = PackedRowBytes(in.Format(), in.Width());
        if (p.rotation != PageRotation::None) {
            PageImage image;
            image.Reset(in.Width(), in.Height(), in.Format());
            SourceStatus st = in.Next(image.pixels.data(), image.stride, in.Height());
            rows_.reset();
            return st.ok() ? DrawPageImage(image, p, sink) : st;
        }
        PageBuilder b(sink);
        SourceStatus st = b.StartPage(in.Width(), in.Height(), in.Format(), p);
        std::vector<uint8_t> strip;
        while (st.ok() && in.RowsRead() < in.Height()) {
            // A mapped file's rows all go in one call: the builder then
            // takes every strip from where it lies.
            const uint32_t rest = in.Height() - in.RowsRead();
            if (const uint8_t* mapped = in.Mapped(rest)) {
                st = b.PushRows(mapped, rowBytes, rest);
                continue;
            }
            const uint32_t n = std::min(kRowsPerRead, rest);
            strip.resize(rowBytes * n);
            st = in.Next(strip.data(), rowBytes, n);
            if (st.ok()) st = b.PushRows(strip.data(), rowBytes, n);
        }
        if (st.ok()) st = b.EndPage();
        rows_.reset();  // the file is closed (and unmapped) once its page is drawn
        return st;
    }

private:
    std::unique_ptr<ImageRows> rows_;
    DocumentFormat format_;
    bool done_ = false, drawn_ = false;
};

}  // namespace

std::unique_ptr<PageSource> OpenImageFile(const std::string& path, DocumentFormat format, const std::string& name,
                                          SourceStatus* status) {
    auto rows = std::make_unique<ImageRows>();
    *status = rows->Open(path, name);
    if (!status->ok()) return nullptr;
    return std::make_unique<ImageSource>(std::move(rows), format);
}
