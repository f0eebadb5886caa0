// The page store: its temporary file, the debugger reports, the page records
// and the chunk records written into it.
#include "core/bytes.h"
#include "features/chunk_record.h"
#include "features/page_store.h"
#include "features/store_replay.h"
#include "tests/features/feature_fixture.h"

namespace {

// Works on the store fields of f and on the files in dir, so that a test can check handle, flag,
// file and debug strings against each other. A test that creates a store also discards it, with
// StoreDiscard.
class PageStoreTest : public FeatureTest {
protected:
    std::string StorePath() const { return TextToUtf8(f->wszSpoolFile); }
    size_t FilesInDir() const {
        size_t n = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++n;
        return n;
    }
    // Begins the next page of the print-order store.
    void NextPage() {
        // DrvWritePrintOrder leaves the page count to its caller, so the count is raised here, and
        // only once the boundary is written. A failed ASSERT leaves this helper but not the test
        // that called it.
        ASSERT_EQ(DrvWritePrintOrder(), 1);
        f->ulOrderPages += 1;
    }
    void Chunk(const std::string& payload, uint32_t hint = 0) {
        // Writes to the print-order store, so DrvCreatePrintOrder must have succeeded before.
        ASSERT_EQ(WriteChunkRecord(f->hOrderStore, reinterpret_cast<const uint8_t*>(payload.data()),
                                   uint32_t(payload.size()), hint),
                  1);
    }
};

TEST_F(PageStoreTest, CreateAndDeleteReportTheSamePath) {
    f->usReverseOrder = 1;
    ASSERT_EQ(DrvCreatePrintOrder(), 1);
    ASSERT_NE(f->hOrderStore, nullptr);
    EXPECT_EQ(f->bSpoolJob, 1u);
    // Copied while the store exists, because the checks after the discard need the name of a file
    // that is gone by then.
    const std::string path = StorePath();
    EXPECT_EQ(std::filesystem::path(path).parent_path(), std::filesystem::path(dir));
    EXPECT_EQ(std::filesystem::path(path).filename().string().substr(0, 3), "sss");
    EXPECT_TRUE(std::filesystem::exists(path));

    // Takes the address of the handle so that it can clear it; the handle, the flag and the file
    // must go together, or a later create or delete would act on a stale store.
    StoreDiscard(&f->hOrderStore);
    EXPECT_EQ(f->hOrderStore, nullptr);
    EXPECT_EQ(f->bSpoolJob, 0u);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(PkTestDebugStrings(),
              (std::vector<std::string>{"[FB] Create OK " + path, "[FB] Delete " + path}));
}

TEST_F(PageStoreTest, DeleteWithoutAPath) {
    EXPECT_EQ(FBDeleteSpoolJob(), 1);  // no store: nothing to say
    EXPECT_TRUE(PkTestDebugStrings().empty());
    // The flag without a path behind it: the delete reports that it finds no file, yet still
    // returns 1.
    f->bSpoolJob = 1;
    EXPECT_EQ(FBDeleteSpoolJob(), 1);
    EXPECT_EQ(PkTestDebugStrings(), std::vector<std::string>{"[FB] cannot find tmp file"});
}

TEST_F(PageStoreTest, CreationFailureLeavesNoStoreAndNoFile) {
    // With 2 the first creation succeeds before the second fails, so whatever it left in the
    // directory must be removed again.
    for (int nth : {1, 2}) {  // the unique name, then the file itself
        SCOPED_TRACE(nth);
        PkTestFailNth(PkFail::FileCreate, nth);
        f->usReverseOrder = 1;
        EXPECT_EQ(DrvCreatePrintOrder(), 0);
        EXPECT_EQ(f->hOrderStore, nullptr);
        EXPECT_EQ(f->bSpoolJob, 0u);
        EXPECT_EQ(FilesInDir(), 0u);
    }
}

TEST_F(PageStoreTest, OneFilePerJob) {
    // Booklet and print order asked together: the booklet gets the store.
    f->usReverseOrder = 1;
    f->usBooklet = 1;
    EXPECT_EQ(DrvCreatePrintOrder(), 0);
    EXPECT_EQ(f->hOrderStore, nullptr);
    EXPECT_EQ(DrvCreateBooklet(), 1);
    EXPECT_NE(f->hBookletStore, nullptr);
    // With the file taken, the other store gets none.
    f->usBooklet = 0;
    // With usBooklet back at 0 the booklet's precedence no longer explains the refusal; the open
    // booklet store does.
    EXPECT_EQ(DrvCreatePrintOrder(), 0);
    EXPECT_EQ(f->hOrderStore, nullptr);
    EXPECT_EQ(FilesInDir(), 1u);
    StoreDiscard(&f->hBookletStore);
}

TEST_F(PageStoreTest, CreatingAgainStartsAFreshFile) {
    f->usReverseOrder = 1;
    ASSERT_EQ(DrvCreatePrintOrder(), 1);
    const std::string first = StorePath();
    ASSERT_EQ(DrvCreatePrintOrder(), 1);
    EXPECT_NE(f->hOrderStore, nullptr);
    EXPECT_EQ(FilesInDir(), 1u);
    // Entry 0 is the first creation, so entry 1 shows that the old file is deleted before the new
    // one is reported.
    EXPECT_EQ(PkTestDebugStrings().at(1), "[FB] Delete " + first);
    StoreDiscard(&f->hOrderStore);
    EXPECT_EQ(FilesInDir(), 0u);
}

TEST_F(PageStoreTest, PageRecordsFrameEveryPageAndEmptyPagesHaveSizeFour) {
    f->usReverseOrder = 1;
    ASSERT_EQ(DrvCreatePrintOrder(), 1);
    Chunk("lost");  // before any page: belongs to no page
    NextPage();
    Chunk("a", 7);
    Chunk("bc");
    NextPage();  // a page without data
    NextPage();
    Chunk("d");
    STOREINDEX index;
    // ulOrderPageStart tells where the last page begins; no later page boundary has closed that
    // page, so its size must be settled here.
    ASSERT_EQ(StoreOpenReplay(f->hOrderStore, f->ulOrderPages, f->ulOrderPageStart, &index), 1);
    ASSERT_EQ(index.ulPages, 3u);
    // A page takes 4 bytes for its size word and 8 plus the payload for each chunk: 4 + 9 + 10 =
    // 23, then 4 for the empty page, then 4 + 9 = 13. The offsets add these up. Had "lost" been
    // kept, its 12 bytes would push the first page away from 0.
    EXPECT_EQ(std::vector<uint32_t>(index.pulOffset, index.pulOffset + 3),
              (std::vector<uint32_t>{0, 23, 27}));
    EXPECT_EQ(std::vector<uint32_t>(index.pulSize, index.pulSize + 3),
              (std::vector<uint32_t>{23, 4, 13}));
    StoreFreeIndex(&index);

    std::vector<uint8_t> expected;
    AppendLE(expected, 23, 4);
    for (const auto& rec : {ChunkRecord("a", 7), ChunkRecord("bc")})
        expected.insert(expected.end(), rec.begin(), rec.end());
    AppendLE(expected, 4, 4);
    AppendLE(expected, 13, 4);
    const auto d = ChunkRecord("d");
    expected.insert(expected.end(), d.begin(), d.end());
    // Read only after StoreOpenReplay, since the 13 in the last size word is not in the file
    // before that.
    EXPECT_EQ(ReadBytes(StorePath()), expected);
    StoreDiscard(&f->hOrderStore);
}

TEST_F(PageStoreTest, ChunkLengthWordKeepsTheLowSixteenBitsAndOnlyThatManyBytes) {
    struct Case {
        uint32_t length, stored;
    } cases[] = {{0, 0}, {1, 1}, {65535, 65535}, {65536, 0}, {70000, 4464}};
    // As long as the longest case, so that WriteChunkRecord never gets a length beyond the buffer.
    const std::vector<uint8_t> data(70000, 0x55);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        const std::string path = Path("chunk");
        // CREATE_ALWAYS empties the file that the previous case left under the same name, so the
        // size checked below belongs to this case alone.
        HANDLE h = CreateFile(T(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        EXPECT_EQ(WriteChunkRecord(h, data.data(), c.length, 9), 1);
        CloseHandle(h);
        const std::vector<uint8_t> file = ReadBytes(path);
        // The file holds the two 4-byte words and the bytes kept. 70000 - 65536 = 4464, and 65536
        // leaves a record of 8 bytes with no payload, which still counts as written.
        ASSERT_EQ(file.size(), 8 + c.stored);
        EXPECT_EQ(GetLE32(file.data() + 0), c.stored);
        EXPECT_EQ(GetLE32(file.data() + 4), 9u);
    }
}

TEST_F(PageStoreTest, FailedWritesAreReported) {
    f->usReverseOrder = 1;
    EXPECT_EQ(DrvWritePrintOrder(), 0);  // no store
    ASSERT_EQ(DrvCreatePrintOrder(), 1);
    NextPage();
    Chunk("a");
    PkTestFailNth(PkFail::FileWrite, 1);
    EXPECT_EQ(DrvWritePrintOrder(), 0);
    // The count starts anew at each arming. The record's first write passes and its second fails,
    // so a record written in part must also return 0.
    PkTestFailNth(PkFail::FileWrite, 2);
    EXPECT_EQ(WriteChunkRecord(f->hOrderStore, reinterpret_cast<const uint8_t*>("xy"), 2, 0), 0);
    StoreDiscard(&f->hOrderStore);
}

}  // namespace
