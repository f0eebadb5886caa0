// Overlays and watermarks: the questions asked, the files created, and what
// the readers add to the page, also from damaged files.
#include <cstdlib>

#include "core/bytes.h"
#include "features/chunk_record.h"
#include "features/overlay.h"
#include "features/record_file.h"
#include "tests/common/pipeline_recorder.h"
#include "tests/features/feature_fixture.h"

namespace {

// The answer every question box gets (boxes without that button take their
// first one), for the scope of the object.
class DialogAnswer {
public:
    explicit DialogAnswer(const char* answer) { setenv("PELK4_DIALOG", answer, 1); }
    // Runs also when a failed ASSERT leaves the test early, so an answer cannot reach the next
    // test. It removes the variable and does not restore an earlier value, so two of these objects
    // should not be nested.
    ~DialogAnswer() { unsetenv("PELK4_DIALOG"); }
};

class OverlayTest : public FeatureTest {
protected:
    std::string overlay;
    void SetUp() override {
        FeatureTest::SetUp();
        overlay = Path("form.ovl");
        // The frame holds the full path of the overlay from the start; tests that need another
        // name copy over it.
        TextCopy(f->wszOverlayName, 512, T(overlay).c_str());
    }
    // The last box with this caption, among those from the since-th on.
    static const PkTestBox* Box(const std::string& caption, size_t since = 0) {
        // The list of boxes grows over the whole test. A test that loops over cases passes the
        // size it had before, so that a box from an earlier case is not taken for a new one. Null
        // means that no such box was shown.
        const auto& boxes = PkTestMessageBoxes();
        const PkTestBox* found = nullptr;
        for (size_t i = since; i < boxes.size(); ++i)
            if (boxes[i].caption == caption) found = &boxes[i];
        return found;
    }
    static std::vector<std::string> Payloads(const PipelineRecorder& rec) {
        std::vector<std::string> out;
        for (const PipelineCall& c : rec.calls()) {
            // Reading an overlay or watermark may only add data; another kind of pipeline call,
            // such as an end of page, is reported here.
            EXPECT_EQ(c.kind, PipelineCall::SaveData);
            out.emplace_back(c.data.begin(), c.data.end());
        }
        return out;
    }
};

TEST_F(OverlayTest, CreationAsksFirst) {
    struct Case {
        const char* answer;
        uint16_t result;
        bool created;
    } cases[] = {{"ok", 1, true}, {"cancel", 1, false}};
    // Cancelling is a choice and not a failure: it returns 1 as well, and only the missing handle
    // and file tell it from a creation.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        // The first case creates the file, and the second could not show that nothing was created
        // if it were still there.
        std::filesystem::remove(overlay);
        DialogAnswer answer(c.answer);
        EXPECT_EQ(DrvCreateOverLay(), c.result);
        const PkTestBox* box = Box("Create Overlay");
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text, "Do you want to create the following overlay ?\n" + overlay);
        EXPECT_EQ(box->type, UINT(MB_OKCANCEL | MB_ICONEXCLAMATION | MB_SETFOREGROUND));
        EXPECT_EQ(f->hOverlayFile != nullptr, c.created);
        EXPECT_EQ(std::filesystem::exists(overlay), c.created);
        // A successful creation leaves the file open in the frame for the records to come. It is
        // closed and cleared here so that the next case starts without a handle.
        if (f->hOverlayFile != nullptr) CloseHandle(f->hOverlayFile);
        f->hOverlayFile = nullptr;
    }
}

TEST_F(OverlayTest, CreationFailureIsReported) {
    TextCopy(f->wszOverlayName, 512, T(Path("missing/form.ovl")).c_str());
    // Here the result is 0, unlike after a cancelled question, so the caller can tell that the
    // overlay was wanted but could not be made.
    EXPECT_EQ(DrvCreateOverLay(), 0);
    EXPECT_EQ(f->hOverlayFile, nullptr);
}

TEST_F(OverlayTest, UseQuestion) {
    // Without the parameter the overlay is used unasked, and the answer "no" that is waiting has
    // no effect. With it, "no" turns the mode from 2 to 0, which means no overlay.
    struct Case {
        uint32_t param;
        const char* answer;
        uint32_t mode;
        bool asked;
    } cases[] = {{0, "no", 2, false}, {1, "yes", 2, true}, {1, "no", 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.param << " " << c.answer);
        const size_t before = PkTestMessageBoxes().size();
        DialogAnswer answer(c.answer);
        f->ulOverlayParam = c.param;
        // Set again for each case, since an answer of "no" changes it.
        f->ulOverlayMode = 2;
        EXPECT_EQ(DisplayOverlayQuery(), 1);
        EXPECT_EQ(f->ulOverlayMode, c.mode);
        const PkTestBox* box = Box("Download New Page Overlay", before);
        ASSERT_EQ(box != nullptr, c.asked);
        if (box != nullptr) {
            EXPECT_EQ(box->text, overlay);
            EXPECT_EQ(box->type, UINT(MB_YESNO | MB_ICONQUESTION | MB_SETFOREGROUND));
        }
    }
}

TEST_F(OverlayTest, ReadingAddsEveryRecordAtTheCurrentOrigin) {
    // The second argument is the size hint stored in the record's header; it must come out again
    // with the first call.
    std::vector<uint8_t> file = ChunkRecord("\x58\x01", 5);
    const auto second = ChunkRecord("\x58\x02\x58\x03");
    file.insert(file.end(), second.begin(), second.end());
    WriteBytes(overlay, file);
    // A record holds no position of its own. The same overlay is drawn wherever the current cell
    // lies, here with the negative row of a landscape page.
    f->usOriginY = -109;
    f->usOriginX = 64;
    PipelineRecorder rec;
    EXPECT_EQ(DrvReadOverlay(), 1);
    EXPECT_EQ(Payloads(rec), (std::vector<std::string>{"\x58\x01", "\x58\x02\x58\x03"}));
    EXPECT_EQ(rec.calls()[0].sizeHint, 5u);
    EXPECT_EQ(rec.calls()[1].originY, -109);
    EXPECT_EQ(rec.calls()[1].originX, 64);
    // Counts the headers too: two records with 8 bytes of header each and payloads of 2 and 4
    // bytes make 22.
    EXPECT_EQ(f->ulOverlaySize, file.size());
    EXPECT_EQ(f->hOverlayFile, nullptr);  // closed again
}

TEST_F(OverlayTest, DamagedFilesAddOnlyTheirWholeRecords) {
    auto join = [](std::vector<std::vector<uint8_t>> parts) {
        std::vector<uint8_t> v;
        for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
        return v;
    };
    // A length of 65536, one more than 16 bits can hold, with all of its payload present. The
    // record is refused for its length alone, not because the file ends too early. Cut to 16 bits,
    // the length would be 0 and the payload would be read as further records.
    std::vector<uint8_t> huge;
    AppendLE(huge, 0x10000, 4);
    AppendLE(huge, 0, 4);
    huge.resize(8 + 0x10000, 0x58);
    // Reading stops at the first record that is not whole, as nothing tells where the next would
    // begin: after the length past the file, the good record "ab" is not reached. A record of
    // length 0 is whole, so reading goes on behind it to "c".
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        std::vector<std::string> payloads;
    } cases[] = {
        {"header cut short", join({ChunkRecord("ab"), {2, 0, 0, 0, 0}}), {"ab"}},
        {"payload cut short", join({ChunkRecord("ab"), {5, 0, 0, 0, 0, 0, 0, 0, 'x'}}), {"ab"}},
        {"length past the file", join({{0xFF, 0xFF, 0xFF, 0x7F, 0, 0, 0, 0}, ChunkRecord("ab")}), {}},
        {"length above 16 bits that the file holds", huge, {}},
        {"empty record", join({ChunkRecord(""), ChunkRecord("c")}), {"", "c"}},
        {"empty file", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(overlay, c.file);
        PipelineRecorder rec;
        // Damage is not reported as an error; the records before it are kept and the result is
        // still 1.
        EXPECT_EQ(DrvReadOverlay(), 1);
        EXPECT_EQ(Payloads(rec), c.payloads);
    }
}

// Reading opens a missing file by creating it, so an empty file remains after the call; a later
// check for existence will find it.
TEST_F(OverlayTest, MissingFileIsCreatedEmptyAndAddsNothing) {
    PipelineRecorder rec;
    EXPECT_EQ(DrvReadOverlay(), 1);
    EXPECT_TRUE(rec.calls().empty());
    EXPECT_TRUE(std::filesystem::exists(overlay));
    EXPECT_EQ(std::filesystem::file_size(overlay), 0u);
}

TEST_F(OverlayTest, WatermarkFilesByOrientation) {
    // Orientation 3 shares the file of orientation 1: anything but 0 counts as landscape.
    struct Case {
        uint16_t orientation;
        const char* file;
    } cases[] = {{0, "pelk4.wmp"}, {1, "pelk4.wml"}, {3, "pelk4.wml"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // The last case uses the same file as the one before, so its records must be gone first.
        std::filesystem::remove(Path(c.file));
        f->usOrientation = c.orientation;
        ASSERT_EQ(DrvCreateWaterMark(), 1);
        ASSERT_NE(f->hWatermarkFile, nullptr);
        // The orientation's digit is part of the payload, so a file left from another case would
        // not match.
        const std::string payload = "\x58" + std::string(1, char('0' + c.orientation));
        EXPECT_EQ(WriteChunkRecord(f->hWatermarkFile,
                                   reinterpret_cast<const uint8_t*>(payload.data()), 2, 0),
                  1);
        // Closed before the file is read back here and opened again by DrvReadWaterMark below.
        CloseHandle(f->hWatermarkFile);
        f->hWatermarkFile = nullptr;
        EXPECT_EQ(ReadBytes(Path(c.file)), ChunkRecord(payload));
        const TCHAR* field =
            c.orientation ? f->wszWatermarkLandscape : f->wszWatermarkPortrait;
        EXPECT_EQ(TextToUtf8(field), dir + "\\" + c.file);  // the platform maps the separator

        PipelineRecorder rec;
        // The reader finds the file by the orientation that is still set in the frame, which
        // completes the way from writing to reading.
        EXPECT_EQ(DrvReadWaterMark(), 1);
        EXPECT_EQ(Payloads(rec), std::vector<std::string>{payload});
    }
}

// There is no falling back to the other orientation: the landscape file is looked for, created
// empty and read as holding no records.
TEST_F(OverlayTest, LandscapePageWithOnlyAPortraitWatermarkGetsNone) {
    WriteBytes(Path("pelk4.wmp"), ChunkRecord("WP"));
    f->usOrientation = 1;
    PipelineRecorder rec;
    EXPECT_EQ(DrvReadWaterMark(), 1);
    EXPECT_TRUE(rec.calls().empty());
    EXPECT_TRUE(std::filesystem::exists(Path("pelk4.wml")));
}

TEST_F(OverlayTest, WatermarkPathThatDoesNotFitIsNotCut) {
    // A system directory that leaves no room for the file name.
    std::string deep = dir;
    while (deep.size() < MAX_PATH - 5) deep += "/" + std::string(std::min<size_t>(60, MAX_PATH - 6 - deep.size()), 'd');
    // The loop above stops with the path at MAX_PATH - 5 characters. With a MAX_PATH of 260 that
    // is 255, and the separator and the nine characters of a watermark name bring it to 265.
    std::filesystem::create_directories(deep);
    PkTestSetSystemDir(deep);
    EXPECT_EQ(DrvCreateWaterMark(), 0);
    EXPECT_EQ(f->hWatermarkFile, nullptr);
    // The field is left empty and not filled with a shortened path, which would name some other
    // file.
    EXPECT_EQ(f->wszWatermarkPortrait[0], 0);
    PipelineRecorder rec;
    EXPECT_EQ(DrvReadWaterMark(), 1);
    EXPECT_TRUE(rec.calls().empty());
    // Searches the whole tree, since a cut path could have put a file into one of the folders
    // above the deepest.
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir))
        EXPECT_FALSE(e.is_regular_file()) << e.path();
}

TEST_F(OverlayTest, NamesAreConfinedToTheSystemDirectory) {
    // The system directory spelled with backslashes: either separator is accepted in a name, and
    // the result is joined with a backslash.
    std::string back = dir;
    for (char& c : back)
        if (c == '/') c = '\\';
    const std::string inside = dir + "\\form.ovl";
    // Only a file directly in the directory is accepted. "..form.ovl" is an ordinary file name
    // that happens to begin with dots, while ".." as a whole part of the path is refused. The last
    // case begins with the directory's text but names a different folder, so the comparison has to
    // end at a separator.
    struct Case {
        std::string name;
        std::string path;  // "" = refused
    } cases[] = {
        {"form.ovl", inside},
        {dir + "/form.ovl", inside},
        {back + "\\form.ovl", inside},
        {"..form.ovl", dir + "\\..form.ovl"},
        {"", ""},
        {".", ""},
        {"..", ""},
        {"../form.ovl", ""},
        {"..\\form.ovl", ""},
        {"sub/form.ovl", ""},
        {dir + "/../form.ovl", ""},
        {dir + "/sub/form.ovl", ""},
        {dir + "//form.ovl", ""},
        {dir + "/", ""},
        {dir + "/..", ""},
        {dir, ""},  // the directory's own name, taken as a folder and a file
        {"/etc/form.ovl", ""},
        {"/form.ovl", ""},
        {"C:\\Windows\\form.ovl", ""},
        {dir + "x/form.ovl", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TCHAR path[kRecordPathChars];
        EXPECT_EQ(RecordFilePath(T(c.name).c_str(), path, kRecordPathChars), !c.path.empty());
        // On refusal the buffer is set to an empty string. It is not initialised above, so this
        // also shows that it was written.
        EXPECT_EQ(TextToUtf8(path), c.path);
    }
    // The name alone needs nine characters with its end mark, and the directory comes before it.
    TCHAR tiny[8];
    EXPECT_FALSE(RecordFilePath(TXT("form.ovl"), tiny, 8));  // a cut path would name another file
    EXPECT_EQ(tiny[0], 0);
}

TEST_F(OverlayTest, NameOutsideTheSystemDirectoryTouchesNoFile) {
    // The folder beside the system directory, where a job must not reach.
    const std::string outside = dir + "_outside";
    std::filesystem::create_directories(outside);
    const std::string existing = outside + "/form.ovl";
    WriteBytes(existing, ChunkRecord("\x58\x01"));
    // The second name reaches the same file by climbing out of the system directory. The third
    // file does not exist, which shows whether a refused name still creates something.
    struct Case {
        std::string name;
        std::string file;  // what the name points at
    } cases[] = {
        {existing, existing},
        {dir + "/../" + std::filesystem::path(outside).filename().string() + "/form.ovl", existing},
        {outside + "/new.ovl", outside + "/new.ovl"},
    };
    // The answer is "ok" throughout, so if nothing is created that is due to the refusal and not
    // to a cancelled question.
    DialogAnswer answer("ok");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextCopy(f->wszOverlayName, 512, T(c.name).c_str());
        // Both lists keep what earlier cases added, so only the growth from here on is checked.
        const size_t boxes = PkTestMessageBoxes().size();
        const size_t lines = PkTestDebugStrings().size();
        // The file is there for the first two names, yet it is reported as missing, so a job would
        // not go on to use it. This call adds no debug line: the two counted below come from the
        // others.
        EXPECT_EQ(kvg_FileExists(f->wszOverlayName), 0);
        EXPECT_EQ(DrvCreateOverLay(), 0);
        EXPECT_EQ(f->hOverlayFile, nullptr);
        EXPECT_EQ(PkTestMessageBoxes().size(), boxes);  // nothing asked
        PipelineRecorder rec;
        // A refused name is no failure for the reader: it returns 1 and the page goes on without
        // an overlay.
        EXPECT_EQ(DrvReadOverlay(), 1);
        EXPECT_TRUE(rec.calls().empty());
        EXPECT_EQ(f->hOverlayFile, nullptr);
        ASSERT_EQ(PkTestDebugStrings().size(), lines + 2);  // the creation and the reading
        EXPECT_EQ(PkTestDebugStrings().back(),
                  "[FB] overlay or watermark name outside the system folder refused");
    }
    // Neither the attempt to create nor the one to read has emptied the file outside.
    EXPECT_EQ(ReadBytes(existing), ChunkRecord("\x58\x01"));
    EXPECT_FALSE(std::filesystem::exists(outside + "/new.ovl"));
    std::filesystem::remove_all(outside);
}

// The name has no folder, and the file was written under the full path in the system directory.
// The check for existence and the reader must both find it there, not in the current directory.
TEST_F(OverlayTest, BareNameIsTheFileInTheSystemDirectory) {
    TextCopy(f->wszOverlayName, 512, TXT("form.ovl"));
    WriteBytes(overlay, ChunkRecord("\x58\x07"));
    EXPECT_EQ(kvg_FileExists(f->wszOverlayName), 1);
    PipelineRecorder rec;
    EXPECT_EQ(DrvReadOverlay(), 1);
    EXPECT_EQ(Payloads(rec), std::vector<std::string>{"\x58\x07"});
}

}  // namespace
