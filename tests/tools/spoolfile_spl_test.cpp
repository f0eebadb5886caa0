// The spool-file reader and writer of the host.
#include <gtest/gtest.h>

#include "core/bytes.h"
#include "tools/host/spoolfile.h"

namespace {

std::vector<uint8_t> Header(uint32_t version = 1) {
    std::vector<uint8_t> b{'P', 'K', '4', 'J'};
    AppendLE(b, version, 4);
    return b;
}

// A record as bytes: kind, length, payload of `length` bytes (or `present` of them).
void Record(std::vector<uint8_t>& b, uint8_t kind, uint32_t length, size_t present = SIZE_MAX) {
    b.push_back(kind);
    AppendLE(b, length, 4);
    b.insert(b.end(), std::min<size_t>(length, present), 0xAB);
}

TEST(SpoolFileTest, WrittenRecordsReadBack) {
    SpoolWriter w;
    w.AddValue(SpoolKind::StartDoc, 42);
    w.Add(SpoolKind::Write, std::vector<uint8_t>(3356, 1));
    w.AddData(7, {0x55, 0x55});
    w.Add(SpoolKind::StartPage);
    w.Add(SpoolKind::EndPage);
    w.AddValue(SpoolKind::Abort, 2);
    w.Add(SpoolKind::EndDoc);
    w.Add(SpoolKind::Close);
    w.Add(SpoolKind::UpdateSettings, std::vector<uint8_t>(3356, 2));
    std::vector<SpoolRecord> r = ParseSpoolFile(w.Bytes());
    ASSERT_EQ(r.size(), 9u);
    EXPECT_EQ(r[0].kind, SpoolKind::StartDoc);
    EXPECT_EQ(r[0].offset, 8u);
    EXPECT_EQ(r[0].Value(), 42u);
    EXPECT_EQ(r[1].offset, 8u + 9u);
    EXPECT_EQ(r[1].payload.size(), 3356u);
    EXPECT_EQ(r[2].payload, (std::vector<uint8_t>{7, 0, 0, 0, 0x55, 0x55}));
    EXPECT_EQ(r[5].Value(), 2u);
    EXPECT_EQ(r[8].kind, SpoolKind::UpdateSettings);
    // The exact bytes of the format.
    std::vector<uint8_t> head(w.Bytes().begin(), w.Bytes().begin() + 17);
    EXPECT_EQ(head, (std::vector<uint8_t>{'P', 'K', '4', 'J', 1, 0, 0, 0, 1, 4, 0, 0, 0, 42, 0, 0, 0}));
}

TEST(SpoolFileTest, MalformedFilesAreRefusedAtTheirOffset) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        uint64_t offset;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}, 0});
    cases.push_back({"magic", {'P', 'K', '4', 'X', 1, 0, 0, 0}, 0});
    cases.push_back({"version", Header(2), 4});
    auto with = [](auto fill) {
        std::vector<uint8_t> b = Header();
        fill(b);
        return b;
    };
    cases.push_back({"kind 0", with([](auto& b) { Record(b, 0, 0); }), 8});
    cases.push_back({"kind 9", with([](auto& b) { Record(b, 9, 0); }), 8});
    cases.push_back({"header cut", with([](auto& b) { b.insert(b.end(), {3, 0, 0}); }), 8});
    cases.push_back({"past the end", with([](auto& b) { Record(b, 2, 10, 9); }), 8});
    cases.push_back({"huge length", with([](auto& b) { Record(b, 2, 0xFFFFFFFF, 4); }), 8});
    cases.push_back({"start doc short", with([](auto& b) { Record(b, 1, 3); }), 8});
    cases.push_back({"end page with payload", with([](auto& b) { Record(b, 4, 1); }), 8});
    cases.push_back({"abort long", with([](auto& b) { Record(b, 6, 5); }), 8});
    cases.push_back({"update short", with([](auto& b) { Record(b, 8, 1276); }), 8});
    cases.push_back({"write below a hint", with([](auto& b) { Record(b, 2, 3); }), 8});
    cases.push_back({"second record", with([](auto& b) {
                         Record(b, 1, 4);
                         Record(b, 3, 0);
                         Record(b, 7, 2);
                     }), 8 + 9 + 5});
    for (const Case& c : cases) {
        try {
            ParseSpoolFile(c.bytes);
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const SpoolFormatError& e) {
            EXPECT_EQ(e.offset, c.offset) << c.what << ": " << e.what();
            EXPECT_EQ(std::string(e.what()).rfind("byte " + std::to_string(c.offset) + ": ", 0), 0u)
                << e.what();
        }
    }
}

}  // namespace
