// The job-script compiler of the host.
#include <gtest/gtest.h>

#include <sstream>

#include "core/bytes.h"
#include "core/pinfo.h"
#include "tools/host/jobscript.h"
#include "tools/host/spoolfile.h"

namespace {

// Compiles job scripts and parses the result back into spool records, so the tests compare record
// kinds and payloads, not the layout of the file. Statements such as startpage give a record each,
// set changes values that later pinfo statements write out, and display-list statements gather in
// a chunk. Chunks picks the data chunks out of the records, each with its 4-byte size hint still
// in front. Bad scripts must end in a JobScriptError that carries the line.
std::vector<SpoolRecord> Compile(const std::string& script) {
    std::istringstream in(script);
    return ParseSpoolFile(CompileJobScript(in));
}

// The payloads of the write records that are data chunks.
std::vector<std::vector<uint8_t>> Chunks(const std::vector<SpoolRecord>& records) {
    std::vector<std::vector<uint8_t>> out;
    // PINFO records are write records too and are told apart by size alone, so a chunk whose
    // payload, hint included, had exactly that size would be left out here.
    for (const SpoolRecord& r : records)
        if (r.kind == SpoolKind::Write && r.payload.size() != kPInfoWideSize) out.push_back(r.payload);
    return out;
}

using Bytes = std::vector<uint8_t>;

TEST(JobScriptTest, StatementsBecomeRecords) {
    // The comment and the blank line leave no record, so seven statements give seven records.
    auto r = Compile("job 3\nstartpage\nendpage   # a comment\n\nabort 2\nenddoc\nclose\nupdate\n");
    std::vector<SpoolKind> kinds;
    for (const SpoolRecord& x : r) kinds.push_back(x.kind);
    EXPECT_EQ(kinds, (std::vector<SpoolKind>{SpoolKind::StartDoc, SpoolKind::StartPage, SpoolKind::EndPage,
                                             SpoolKind::Abort, SpoolKind::EndDoc, SpoolKind::Close,
                                             SpoolKind::UpdateSettings}));
    EXPECT_EQ(r[0].Value(), 3u);
    EXPECT_EQ(r[3].Value(), 2u);
}

TEST(JobScriptTest, PInfoFieldsByName) {
    auto r = Compile("set ulPaperSize 5\nset usPageParam1206 0x1234\nset wszDocName \"R\\\"\xC3\xA9\"\n"
                     "pinfo start-doc\nset ulResolution 1200\npinfo start-page\npinfo 0x8004\n");
    // The set statements write nothing themselves; the three records come from the three pinfo
    // statements.
    ASSERT_EQ(r.size(), 3u);
    const Bytes& doc = r[0].payload;
    ASSERT_EQ(doc.size(), kPInfoWideSize);
    auto u32 = [](const Bytes& b, size_t at) { return GetLE32(b.data() + at); };
    EXPECT_EQ(u32(doc, 0), 600u);  // the defaults: 600 dpi, one copy, one page per sheet
    EXPECT_EQ(u32(doc, 8), 1u);
    EXPECT_EQ(u32(doc, 96), 1u);
    EXPECT_EQ(u32(doc, 12), 5u);
    // The word at 104 comes from the pinfo argument: start-doc is 4, start-page is 0x8000, and a
    // number is taken as it stands. It is replaced each time, not added to the one before, unlike
    // the fields changed by set.
    EXPECT_EQ(u32(doc, 104), 4u);
    EXPECT_EQ(doc[1206], 0x34);
    EXPECT_EQ(doc[1207], 0x12);
    // The name is converted from UTF-8 to 16-bit little-endian units: the escaped quote becomes
    // one unit, C3 A9 becomes E9 00, and a zero unit ends it.
    EXPECT_EQ(Bytes(doc.begin() + 1276, doc.begin() + 1284), (Bytes{'R', 0, '"', 0, 0xE9, 0, 0, 0}));
    EXPECT_EQ(u32(r[1].payload, 0), 1200u);  // settings persist and add up
    EXPECT_EQ(u32(r[1].payload, 104), 0x8000u);
    EXPECT_EQ(u32(r[2].payload, 104), 0x8004u);
    EXPECT_EQ(doc[1276 + 8], 0);
}

// An expected chunk is the hint, 4 bytes little-endian and 0 by default, then the records as
// opcode and fields, low byte first: -5 in 16 bits is FB FF. A hint stays in force for later
// chunks. A chunk statement with nothing gathered still writes the bare hint, while the end of the
// script adds no empty chunk. A pinfo between two records also splits the data.
TEST(JobScriptTest, RecordsChunksAndHints) {
    struct Case {
        std::string script;
        std::vector<Bytes> chunks;
    } cases[] = {
        {"DL_SetY 100\nDL_FillRect rows=2 width=8\nbytes 5555",
         {{0, 0, 0, 0, 0x60, 100, 0, 0x54, 2, 0, 8, 0, 0x55, 0x55}}},
        {"hint 9\nDL_Span\nchunk\nDL_Span\nchunk\nchunk",
         {{9, 0, 0, 0, 0x55}, {9, 0, 0, 0, 0x55}, {9, 0, 0, 0}}},
        {"DL_SetX -5\nDL_AddY -1\nDL_SetRopBrush 0xF0 0x81FF0000",
         {{0, 0, 0, 0, 0x62, 0xFB, 0xFF, 0x61, 0xFF, 0x75, 0xF0, 0, 0, 0xFF, 0x81}}},
        // Reserved fields may be left out; the data follows ':'.
        {"DL_DefineGlyph 2 1 8 : ff000000\nDL_DefineGlyph 0 2 1 8 : \\\n  ff000000",
         {{0, 0, 0, 0, 1, 0, 2, 0, 1, 0, 8, 0, 0xFF, 0, 0, 0, 1, 0, 2, 0, 1, 0, 8, 0, 0xFF, 0, 0, 0}}},
        {"repeat 3 DL_Span\nDL_MoveDrawGlyph id=7 dx=-2", {{0, 0, 0, 0, 0x55, 0x55, 0x55, 0x41, 0, 0, 7, 0, 0, 0xFE}}},
        {"DL_Span\npinfo\nDL_Column", {{0, 0, 0, 0, 0x55}, {0, 0, 0, 0, 0x57}}},
    };
    for (const Case& c : cases) EXPECT_EQ(Chunks(Compile(c.script)), c.chunks) << c.script;
}

TEST(JobScriptTest, LongDataIsSpreadOverChunksOfAtMost65535Bytes) {
    // 13107 rectangles of 5 bytes fill a chunk exactly; the record that
    // would pass 65535 bytes starts the next chunk.
    auto chunks = Chunks(Compile("repeat 13107 DL_FillRect 1 1\nDL_MoveDrawGlyph 0 1 0 0\n"));
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0].size(), 4u + 65535u);
    // The limit counts the data without the hint, so the full chunk has 4 bytes more and the
    // 7-byte record moves on whole.
    EXPECT_EQ(chunks[1].size(), 4u + 7u);
    // A single record longer than a chunk goes on in the next chunk.
    std::string big = "DL_DefineGlyph 1 1024 2048 :";
    // A row of 2048 pixels is 256 bytes, or 512 hex digits. With the 8 bytes before the data, the
    // record has 262152 bytes; four full chunks take 262140, so a fifth is needed.
    for (int i = 0; i < 1024; ++i) big += " " + std::string(512, '0');
    chunks = Chunks(Compile(big));
    ASSERT_EQ(chunks.size(), 5u);
    size_t total = 0;
    for (const Bytes& c : chunks) {
        EXPECT_LE(c.size(), 4u + 65535u);
        total += c.size() - 4;
    }
    EXPECT_EQ(total, 8u + 1024u * 256u);
}

TEST(JobScriptTest, BadStatementsAreRefusedWithTheirLine) {
    struct Case {
        std::string script;
        int line;
        // A fragment of the message, so the wording around it may change without breaking the
        // case.
        const char* says;
    } cases[] = {
        {"job 1\nfrobnicate", 2, "unknown statement frobnicate"},
        {"DL_Frobnicate 1", 1, "unknown display-list record DL_Frobnicate"},
        {"DL_FillRect rows=1 depth=2", 1, "has no field depth"},
        {"DL_FillRect 1", 1, "takes 2 values"},
        {"DL_SetRop 256", 1, "outside 0..255"},
        {"DL_AddY 128", 1, "outside -128..127"},
        {"\nDL_DefineGlyph id=1 rows=1 width=8 : ff", 2, "holds 4 data bytes, not 1"},
        {"DL_Span : ff", 1, "carries no data"},
        {"DL_Bitmap 0 1 8 : f", 1, "hex byte pairs"},
        {"set wszDocName \"" + std::string(260, 'x') + "\"", 1, "at most 259 characters"},
        {"set wszDocName 5", 1, "quoted text"},
        {"set ulCopies \"5\"", 1, "not a number"},
        {"set usPageParam1204 65536", 1, "does not fit"},
        {"set ulNoSuchField 1", 1, "unknown PINFO field"},
        {"set ulCopies 1 2", 1, "field name and a value"},
        {"job", 1, "takes 1 value"},
        {"abort -1", 1, "outside 0..4294967295"},
        {"write 00 01", 1, "4 bytes of a size hint"},
        {"set wszDocName \"open", 1, "closing quote"},
        {"\n\nDL_Span \\\n  DL_Span", 3, "takes 0 values"},
        {"bytes " + std::string(2 * 3352, 'a') + "\nendpage", 1, "3352 bytes"},
        {"repeat 2 job 1", 1, "data statement"},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.script);
        try {
            CompileJobScript(in);
            // The script is cut to 60 characters because some cases hold hundreds or thousands of
            // filler characters.
            ADD_FAILURE() << c.script.substr(0, 60) << ": accepted";
        } catch (const JobScriptError& e) {
            EXPECT_EQ(e.line, c.line) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
            // rfind with position 0 can match at the start alone, so this requires the message to
            // begin with the line number.
            EXPECT_EQ(std::string(e.what()).rfind("line " + std::to_string(c.line) + ": ", 0), 0u);
        }
    }
}

}  // namespace
