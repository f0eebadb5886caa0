// Page images from files: PBM (P1, P4), PGM (P2, P5, up to 16-bit samples)
// and PNG, plain or gzip'd (the corpus pages are), read in one pass. PBM
// gives a 1-bit page; PGM and PNG give 8-bit grey (PNG colour by luminance,
// transparency composed on white).
#pragma once

#include <memory>
#include <string>

#include "source/page_image.h"
#include "source/source_status.h"

// Reads the image file at `path` (named `name` in messages).
SourceStatus ReadImageFile(const std::string& path, const std::string& name, PageImage* image);

// An image file read row by row as it is drawn: raw PBM and binary PGM of
// 8-bit samples are read straight into the caller's rows (one read of the
// image, none of it held); every other form is read whole at Open.
class ImageRows {
public:
    ImageRows();
    ~ImageRows();
    ImageRows(const ImageRows&) = delete;
    ImageRows& operator=(const ImageRows&) = delete;

    // Opens the file and reads its header. A file that is not compressed is
    // refused here when its rows end early; a gzip'd one when they are read.
    SourceStatus Open(const std::string& path, const std::string& name);
    uint32_t Width() const { return width_; }
    uint32_t Height() const { return height_; }
    PixelFormat Format() const { return format_; }
    uint32_t RowsRead() const { return next_; }
    // The next `count` rows (PackedRowBytes each) into `rows`, `stride`
    // bytes apart.
    SourceStatus Next(uint8_t* rows, size_t stride, uint32_t count);
    // The next `count` rows where they lie in the mapped file (PackedRowBytes
    // apart; a raw PBM's padding bits as the file has them), or NULL when
    // the file is not mapped or its rows need changing: read them with Next.
    // Valid while this reader lives.
    const uint8_t* Mapped(uint32_t count);

private:
    struct State;
    std::unique_ptr<State> s_;
    PageImage image_;
    uint32_t width_ = 0, height_ = 0, next_ = 0;
    PixelFormat format_ = PixelFormat::Bits1;
};
