// A page image file (PBM, PGM, PNG) as a document of one page.
#include "source/document_sources.h"
#include "source/image_file.h"

namespace {

class ImageSource : public PageSource {
public:
    explicit ImageSource(PageImage image, DocumentFormat format) : image_(std::move(image)), format_(format) {}

    DocumentFormat Format() const override { return format_; }
    int PageCount() const override { return 1; }

    bool NextPage(SourcePageInfo* info, SourceStatus* status) override {
        *status = {};
        if (done_) return false;
        done_ = true;
        *info = SourcePageInfo{};
        info->number = 1;
        info->pixelWidth = image_.width;
        info->pixelHeight = image_.height;
        // Taken at the job's resolution: 600 dpi sizes in points.
        info->widthPt = image_.width * 72.0 / 600;
        info->heightPt = image_.height * 72.0 / 600;
        return true;
    }

    SourceStatus DrawPage(const PageTarget& target, const RecordSink& sink) override {
        if (!done_ || image_.pixels.empty())
            return SourceStatus::Fail(SourceCode::BadInput, "no current page to draw");
        const PagePlacement p = PlacePage(image_.width, image_.height, target, false);
        SourceStatus st = DrawPageImage(image_, p, sink);
        image_ = PageImage{};  // the page is drawn once
        return st;
    }

private:
    PageImage image_;
    DocumentFormat format_;
    bool done_ = false;
};

}  // namespace

std::unique_ptr<PageSource> OpenImageFile(const std::string& path, DocumentFormat format, const std::string& name,
                                          SourceStatus* status) {
    PageImage image;
    *status = ReadImageFile(path, name, &image);
    if (!status->ok()) return nullptr;
    return std::make_unique<ImageSource>(std::move(image), format);
}
