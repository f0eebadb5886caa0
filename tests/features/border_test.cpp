// Page borders: the records of the frame around every cell, and where they go.
#include <algorithm>

#include "core/bytes.h"
#include "features/chunk_record.h"
#include "features/nup.h"
#include "features/page_store.h"
#include "tests/common/pipeline_recorder.h"
#include "tests/features/feature_fixture.h"

namespace {

// Top, left, bottom and right, with bottom and right one past the last row and column, so b - t is
// the height.
struct Rect {
    int t, l, b, r;
    bool operator==(const Rect&) const = default;
};

// The test framework prints a Rect through this operator when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Rect& r) {
    return os << "(" << r.t << "," << r.l << "," << r.b << "," << r.r << ")";
}

// Little-endian 16-bit values. Positions are read as signed because a frame may begin above or
// left of the origin, as at -54, -40 for 4-up Letter; sizes are read as unsigned.
int S16(const std::vector<uint8_t>& v, size_t at) { return int16_t(v[at] | v[at + 1] << 8); }
int U16(const std::vector<uint8_t>& v, size_t at) { return uint16_t(v[at] | v[at + 1] << 8); }

// The records of one border as handed on, one record a piece: the rop and
// brush record, then SetY, SetX, FillRect per rectangle.
std::vector<Rect> BorderRects(const std::vector<std::vector<uint8_t>>& records) {
    std::vector<Rect> rects;
    EXPECT_FALSE(records.empty());
    // The check above does not stop the function, so this return keeps records[0] from being read
    // in an empty list.
    if (records.empty()) return rects;
    EXPECT_EQ(records[0], (std::vector<uint8_t>{0x75, 0xF0, 0x00, 0x00, 0x00, 0x81}));
    EXPECT_EQ((records.size() - 1) % 3, 0u);
    // The bound i + 2 keeps an incomplete last group from being read past the end, and stays valid
    // for a list with a single record.
    for (size_t i = 1; i + 2 < records.size(); i += 3) {
        const auto &y = records[i], &x = records[i + 1], &fill = records[i + 2];
        EXPECT_EQ(y.size(), 3u);
        EXPECT_EQ(x.size(), 3u);
        EXPECT_EQ(fill.size(), 5u);
        EXPECT_EQ(y[0], 0x60);
        EXPECT_EQ(x[0], 0x62);
        EXPECT_EQ(fill[0], 0x54);
        const int t = S16(y, 1), l = S16(x, 1);
        // The fill record carries height, then width. With Y 3185, X 4, height 4 and width 4557
        // the rectangle is {3185, 4, 3189, 4561}.
        rects.push_back({t, l, t + U16(fill, 1), l + U16(fill, 3)});
    }
    return rects;
}

Rect OuterBox(const std::vector<Rect>& rects) {
    // Starting from the first rectangle and not from zeros matters for boxes that lie away from
    // the origin, such as one whose top is 3625. An empty list throws here, so callers check the
    // count first.
    Rect box{rects.at(0)};
    for (const Rect& r : rects)
        box = {std::min(box.t, r.t), std::min(box.l, r.l), std::max(box.b, r.b),
               std::max(box.r, r.r)};
    return box;
}

class BorderTest : public FeatureTest {
protected:
    std::vector<std::vector<uint8_t>> DisplayListRecords(const PipelineRecorder& rec) {
        std::vector<std::vector<uint8_t>> records;
        for (const PipelineCall& c : rec.calls()) {
            // A border travels as plain page data with no size hint and no origin offset, so the
            // positions inside the records are already final.
            EXPECT_EQ(c.kind, PipelineCall::SaveData);
            EXPECT_EQ(c.sizeHint, 0u);
            EXPECT_EQ(c.originY, 0);
            EXPECT_EQ(c.originX, 0);
            records.push_back(c.data);
        }
        return records;
    }
};

TEST_F(BorderTest, TwoUpA4PortraitRecordsInOrder) {
    SetPaper(5, 600);
    f->usPagesPerSheet = 2;
    PipelineRecorder rec;
    getBorder();
    // Eight pieces, 4 units thick, form one frame without overlapping: four corners of 4 by 4 and
    // the edges between them. They run from the top left corner through the left, top and right
    // edges to the bottom edge, inside an outer box of 3189 by 4565.
    const std::vector<Rect> expected = {
        {0, 0, 4, 4},           {4, 0, 3185, 4},       {0, 4, 4, 4561},
        {0, 4561, 4, 4565},     {4, 4561, 3185, 4565}, {3185, 4561, 3189, 4565},
        {3185, 0, 3189, 4},     {3185, 4, 3189, 4561},
    };
    EXPECT_EQ(BorderRects(DisplayListRecords(rec)), expected);
}

TEST_F(BorderTest, OuterBoxByLayoutAndOrientation) {
    // One call frames one cell, so the count is eight rectangles whatever the layout, and only the
    // box changes. In 2-up, landscape begins at row 3625 where portrait begins at 0. The 4-up
    // Letter cell is 3114 + 54 = 3168 rows high at 600 dpi and 1549 + 19 = 1568 at 300 dpi.
    struct Case {
        const char* name;
        uint16_t paper, dpi, n, orient;
        Rect box;
    } cases[] = {
        {"2-up A4 portrait", 5, 600, 2, 0, {0, 0, 3189, 4565}},
        {"2-up A4 landscape", 5, 600, 2, 1, {3625, 0, 6814, 4565}},
        {"4-up Letter portrait", 1, 600, 4, 0, {-54, -40, 3114, 2392}},
        {"4-up Letter landscape", 1, 600, 4, 1, {3272, -30, 6440, 2402}},
        {"4-up Letter at 300 dpi", 1, 300, 4, 0, {-19, -12, 1549, 1188}},
        {"9-up Letter portrait", 1, 600, 9, 0, {-26, -17, 2075, 1593}},
        {"16-up Letter portrait", 1, 600, 16, 0, {-46, -32, 1522, 1168}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetPaper(c.paper, c.dpi);
        f->usPagesPerSheet = c.n;
        f->usOrientation = c.orient;
        PipelineRecorder rec;
        getBorder();
        const std::vector<Rect> rects = BorderRects(DisplayListRecords(rec));
        ASSERT_EQ(rects.size(), 8u);
        EXPECT_EQ(OuterBox(rects), c.box);
    }
}

TEST_F(BorderTest, NoBorderWithoutCellsOrOnBookletSides) {
    SetPaper(1, 600);
    f->usPagesPerSheet = 1;
    PipelineRecorder rec;
    getBorder();
    EXPECT_TRUE(rec.calls().empty());
    // Booklet sides come from the stored pages alone.
    f->usPagesPerSheet = 2;
    f->usBooklet = 1;
    // Any non-null value will do to mark a booklet store as present; it is not a real handle.
    f->hBookletStore = reinterpret_cast<HANDLE>(1);
    getBorder();
    EXPECT_TRUE(rec.calls().empty());
    // Tear-down closes every store handle that is not null, so the made-up value must be gone by
    // then.
    f->hBookletStore = nullptr;
}

TEST_F(BorderTest, CellTooSmallForItsFrameGivesNoNegativeRectangle) {
    // SetPaper computes the frame geometry at once, so the custom size has to be stored before it
    // is called.
    f->usCustomWidth = 100;
    f->usCustomHeight = 20;
    SetPaper(15, 600);
    f->usPagesPerSheet = 4;
    PipelineRecorder rec;
    getBorder();
    for (const Rect& r : BorderRects(DisplayListRecords(rec))) {
        EXPECT_GT(r.b, r.t) << r;
        EXPECT_GT(r.r, r.l) << r;
    }
}

TEST_F(BorderTest, WithReverseOrderTheRecordsGoToTheStore) {
    SetPaper(5, 600);
    f->usPagesPerSheet = 2;
    f->usReverseOrder = 1;
    ASSERT_EQ(DrvCreatePrintOrder(), 1);
    ASSERT_EQ(DrvWritePrintOrder(), 1);
    PipelineRecorder rec;
    getBorder();
    EXPECT_TRUE(rec.calls().empty());
    // The store is closed before its file is read back, and the field is cleared so that tear-down
    // does not close the handle a second time.
    CloseHandle(f->hOrderStore);
    f->hOrderStore = nullptr;

    const std::vector<uint8_t> file = ReadBytes(TextToUtf8(f->wszSpoolFile));
    std::vector<std::vector<uint8_t>> records;
    // The records begin after four leading bytes. Each has a 4-byte length, a 4-byte size hint and
    // its payload, so a 3-byte SetY record moves the position by 11.
    for (size_t at = 4; at + 8 <= file.size();) {
        const uint32_t len = GetLE32(file.data() + at);
        EXPECT_EQ(GetLE32(file.data() + at + 4), 0u);  // size hint
        records.emplace_back(file.begin() + long(at + 8), file.begin() + long(at + 8 + len));
        at += 8 + len;
    }
    const std::vector<Rect> rects = BorderRects(records);
    ASSERT_EQ(rects.size(), 8u);
    EXPECT_EQ(OuterBox(rects), (Rect{0, 0, 3189, 4565}));
    FBDeleteSpoolJob();
}

TEST_F(BorderTest, ReverseOrderWithoutItsStoreDrawsIntoThePage) {
    SetPaper(5, 600);
    f->usPagesPerSheet = 2;
    f->usReverseOrder = 1;
    // Every file creation from the first one on fails, so a second attempt would not succeed
    // either.
    PkTestFailFrom(PkFail::FileCreate, 1);
    EXPECT_EQ(DrvCreatePrintOrder(), 0);
    EXPECT_EQ(f->hOrderStore, nullptr);
    EXPECT_EQ(f->bSpoolJob, 0u);
    PipelineRecorder rec;
    getBorder();
    // One rop and brush record plus three records for each of eight rectangles makes 25. With no
    // order store open, they all reach the page.
    EXPECT_EQ(rec.calls().size(), 25u);
}

TEST_F(BorderTest, SaveBorderInfoResults) {
    const uint8_t record[3] = {0x60, 1, 0};
    // A missing store is no error; 0 is the result of a failed write, as the last check shows.
    EXPECT_EQ(SaveBorderInfo(record, 3, 0), 1);  // no store takes it
    f->usReverseOrder = 1;
    ASSERT_EQ(DrvCreatePrintOrder(), 1);
    EXPECT_EQ(SaveBorderInfo(record, 3, 0), 1);
    // Armed only after the successful write, so the failure hits the next one.
    PkTestFailNth(PkFail::FileWrite, 1);
    EXPECT_EQ(SaveBorderInfo(record, 3, 0), 0);
    StoreDiscard(&f->hOrderStore);
}

}  // namespace
