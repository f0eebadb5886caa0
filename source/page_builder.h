// The records of one page, built from its rows as they arrive: the row-push
// page builder. Rows of 1-bit or 8-bit grey pixels are fed top down, one line
// at a time (or several), then the page is ended; the builder sends the
// page's display-list records to a sink in chunks of whole records, each at
// most kMaxChunkBytes long, strip by strip while the rows come in, so no
// page image is held.
//
// Records (docs/documents.md): every strip of up to 128 rows is cut into
// tiles 256 pixels wide. Tiles with intermediate greys become 8-bit
// DL_Image records (source copy) that the renderer halftones with its own
// screens; the black pixels of the strip (1-bit black, grey value 0) then
// become one DL_Bitmap of its inked 32-bit columns drawn over them with the
// ROP that keeps what is below, so black text on grey stays sharp. A strip
// without grey is its DL_Bitmap alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>

#include "core/chunk.h"
#include "source/page_image.h"
#include "source/placement.h"
#include "source/source_status.h"

// Takes one chunk of whole display-list records; false stops the page (the
// builder reports SourceCode::SinkFailed). A sink may also offer room where
// the chunk is built in place (the renderer's own buffer, when it runs in
// this process): Room(max) gives room for up to max bytes or NULL, and the
// chunk built there is handed over with PutRoom(bytes) instead of a copy.
class RecordSink {
public:
    using Put = std::function<bool(const uint8_t* data, size_t bytes)>;
    using TakeRoom = std::function<uint8_t*(size_t max)>;
    using PutRoomFn = std::function<bool(uint8_t* room, size_t bytes)>;

    RecordSink() = default;
    template <typename F, typename = std::enable_if_t<std::is_invocable_r_v<bool, F&, const uint8_t*, size_t>>>
    RecordSink(F put) : put_(std::move(put)) {}
    RecordSink(Put put, TakeRoom room, PutRoomFn putRoom)
        : put_(std::move(put)), room_(std::move(room)), putRoom_(std::move(putRoom)) {}

    bool operator()(const uint8_t* data, size_t bytes) const { return put_(data, bytes); }
    explicit operator bool() const { return static_cast<bool>(put_); }
    uint8_t* Room(size_t max) const { return room_ ? room_(max) : nullptr; }
    bool PutRoom(uint8_t* room, size_t bytes) const { return putRoom_(room, bytes); }

private:
    Put put_;
    TakeRoom room_;
    PutRoomFn putRoom_;
};

class PageBuilder {
public:
    explicit PageBuilder(RecordSink sink);
    ~PageBuilder();
    PageBuilder(const PageBuilder&) = delete;
    PageBuilder& operator=(const PageBuilder&) = delete;

    // Starts a page of width x height source pixels in `format`, placed on the
    // frame as `placement` says (its size scales the rows by pixel
    // replication; a rotation is refused here: turn the page image first).
    SourceStatus StartPage(uint32_t width, uint32_t height, PixelFormat format, const PagePlacement& placement);
    // One source row: PackedRowBytes(format, width) bytes. Rows past the
    // page's height are refused.
    SourceStatus PushRow(const uint8_t* row);
    // `count` rows, `stride` bytes apart.
    SourceStatus PushRows(const uint8_t* rows, size_t stride, uint32_t count);
    // Sends what is left of the page. Rows never pushed are white.
    SourceStatus EndPage();

private:
    struct State;
    std::unique_ptr<State> s_;
};

// The records of a whole page image (turned first when the placement says so).
SourceStatus DrawPageImage(const PageImage& image, const PagePlacement& placement, const RecordSink& sink);
// The same for width x height pixels read in place at `rows`, `stride` bytes
// apart (a renderer's own bitmap): a turned page is turned a strip at a time,
// so no second page image is made.
SourceStatus DrawPageRows(const uint8_t* rows, size_t stride, uint32_t width, uint32_t height, PixelFormat format,
                          const PagePlacement& placement, const RecordSink& sink);
