// The spool-file reader and writer of the host.
#include <gtest/gtest.h>

#include <sstream>

#include "core/bytes.h"
#include "tools/host/spoolfile.h"

namespace {

// Magic, then the version as four little-endian bytes: eight bytes in all, so the first record of
// a file built on this header starts at offset 8.
std::vector<uint8_t> Header(uint32_t version = 1) {
    std::vector<uint8_t> b{'P', 'K', '4', 'J'};
    AppendLE(b, version, 4);
    return b;
}

// A record as bytes: kind, length, payload of `length` bytes (or `present` of them).
void Record(std::vector<uint8_t>& b, uint8_t kind, uint32_t length, size_t present = SIZE_MAX) {
    b.push_back(kind);
    AppendLE(b, length, 4);
    // Taking the smaller of the two counts lets the length field claim more than is stored.
    // Record(b, 2, 10, 9) writes a length of 10 followed by 9 bytes; with the default for
    // `present`, the payload is complete.
    b.insert(b.end(), std::min<size_t>(length, present), 0xAB);
}

TEST(SpoolFileTest, WrittenRecordsReadBack) {
    SpoolWriter w;
    w.AddValue(SpoolKind::StartDoc, 42);
    w.Add(SpoolKind::Write, std::vector<uint8_t>(3356, 1));
    // The first argument becomes the leading four little-endian bytes of the payload, ahead of the
    // data, so two data bytes give a payload of six.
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
    // A record takes five bytes of kind and length plus its payload, so a start-doc record with a
    // four-byte value moves the next one on by 9.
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
        // For a bad record this is where its kind byte stands, even when the length or the payload
        // is what is wrong. Only faults in the file header give 0 (magic, or nothing there) or 4
        // (version).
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
    // Three bytes of a record header that needs five, so the length cannot be read.
    cases.push_back({"header cut", with([](auto& b) { b.insert(b.end(), {3, 0, 0}); }), 8});
    cases.push_back({"past the end", with([](auto& b) { Record(b, 2, 10, 9); }), 8});
    cases.push_back({"huge length", with([](auto& b) { Record(b, 2, 0xFFFFFFFF, 4); }), 8});
    cases.push_back({"start doc short", with([](auto& b) { Record(b, 1, 3); }), 8});
    cases.push_back({"end page with payload", with([](auto& b) { Record(b, 4, 1); }), 8});
    cases.push_back({"abort long", with([](auto& b) { Record(b, 6, 5); }), 8});
    cases.push_back({"update short", with([](auto& b) { Record(b, 8, 1276); }), 8});
    // A write payload starts with a four-byte value, so three bytes are too few even though the
    // framing is intact.
    cases.push_back({"write below a hint", with([](auto& b) { Record(b, 2, 3); }), 8});
    // The first two records are well formed and take 9 and 5 bytes after the 8 of the header, so
    // the fault is expected at 22, where the record of kind 7 has a payload it may not have.
    cases.push_back({"second record", with([](auto& b) {
                         Record(b, 1, 4);
                         Record(b, 3, 0);
                         Record(b, 7, 2);
                     }), 8 + 9 + 5});
    for (const Case& c : cases) {
        try {
            ParseSpoolFile(c.bytes);
            // Without this, a file that parses without an exception would pass the test unnoticed.
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const SpoolFormatError& e) {
            EXPECT_EQ(e.offset, c.offset) << c.what << ": " << e.what();
            // Searching backwards from position 0 can match only at the very start, so this checks
            // that the message begins with the offset, as in "byte 22: ".
            EXPECT_EQ(std::string(e.what()).rfind("byte " + std::to_string(c.offset) + ": ", 0), 0u)
                << e.what();
        }
    }
}

// The range constructor keeps zero bytes, which these files are full of.
std::string Text(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

TEST(SpoolReaderTest, StreamsRecordsAndStopsAtTheFault) {
    SpoolWriter w;
    w.AddValue(SpoolKind::StartDoc, 7);
    w.AddData(3, std::vector<uint8_t>(70000, 0x5A));  // more than one read of the stream buffer
    w.Add(SpoolKind::EndPage);
    const std::vector<uint8_t> good = w.Bytes();
    // Whole, from a stream of unknown length: every record, in order.
    {
        std::istringstream in(Text(good));
        SpoolReader reader(in);
        SpoolRecord r;
        ASSERT_TRUE(reader.Next(r));
        EXPECT_EQ(r.Value(), 7u);
        ASSERT_TRUE(reader.Next(r));
        // The file header takes 8 bytes and the start-doc record 9.
        EXPECT_EQ(r.offset, 17u);
        EXPECT_EQ(r.payload.size(), 70004u);
        EXPECT_EQ(r.payload.back(), 0x5A);
        ASSERT_TRUE(reader.Next(r));
        EXPECT_EQ(r.kind, SpoolKind::EndPage);
        // The same SpoolRecord is used for each call, so this also shows that the 70004 bytes of
        // the previous record do not linger in it.
        EXPECT_TRUE(r.payload.empty());
        // A stream that ends exactly between two records is a normal end: false, and no exception.
        EXPECT_FALSE(reader.Next(r));
    }
    // Cut inside the data record: the record before is read, the cut one
    // refused at its own offset, whether the length is known or not.
    const std::vector<uint8_t> cut(good.begin(), good.begin() + 17 + 5 + 1000);
    // With a known size the reader could compare the claimed length with what is left; with an
    // unknown one it finds out only by running out of bytes. Both must end in the same error.
    for (uint64_t size : {SpoolReader::kUnknownSize, uint64_t(cut.size())}) {
        std::istringstream in(Text(cut));
        SpoolReader reader(in, size);
        SpoolRecord r;
        ASSERT_TRUE(reader.Next(r));
        try {
            reader.Next(r);
            ADD_FAILURE() << "a cut record was read";
        } catch (const SpoolFormatError& e) {
            // The start of the cut record, not byte 1022, where the data runs out.
            EXPECT_EQ(e.offset, 17u);
            EXPECT_NE(std::string(e.what()).find("write record of 70004 bytes runs past the end"),
                      std::string::npos)
                << e.what();
        }
    }
    // A header cut short after a whole record.
    std::vector<uint8_t> shortHeader = good;
    // Two of the five header bytes. Leftover bytes after the last whole record are a fault and
    // must not be taken for the normal end.
    shortHeader.insert(shortHeader.end(), {3, 0});
    std::istringstream in(Text(shortHeader));
    SpoolReader reader(in);
    SpoolRecord r;
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(reader.Next(r));
    EXPECT_THROW(reader.Next(r), SpoolFormatError);
}

TEST(SpoolReaderTest, SkipChecksFramingWithoutPayloads) {
    SpoolWriter w;
    w.AddValue(SpoolKind::StartDoc, 1);
    w.AddData(0, std::vector<uint8_t>(5000, 1));
    w.Add(SpoolKind::Close);
    for (uint64_t size : {SpoolReader::kUnknownSize, uint64_t(w.Bytes().size())}) {
        std::istringstream in(Text(w.Bytes()));
        SpoolReader reader(in, size);
        // Counts the successful skips; Skip, like Next, returns false at a clean end, which is
        // what stops the loop.
        int n = 0;
        while (reader.Skip()) ++n;
        EXPECT_EQ(n, 3);
    }
    // A claimed length far past the end is refused, not waited or allocated for.
    std::vector<uint8_t> bad = w.Bytes();
    Record(bad, 2, 0xFFFFFFF0, 10);
    for (uint64_t size : {SpoolReader::kUnknownSize, uint64_t(bad.size())}) {
        std::istringstream in(Text(bad));
        SpoolReader reader(in, size);
        // The three good records come first and must still pass, so that the fourth call is the
        // one that meets the bad length.
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(reader.Skip());
        try {
            reader.Skip();
            ADD_FAILURE() << "accepted";
        } catch (const SpoolFormatError& e) {
            // The bad record was appended to a copy of the good file, so it starts where the good
            // file ends.
            EXPECT_EQ(e.offset, w.Bytes().size());
        }
        // The first stream has been read up to the fault, so Next gets a fresh stream and reader
        // to show that it refuses the same record.
        std::istringstream again(Text(bad));
        SpoolReader next(again, size);
        SpoolRecord r;
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(next.Next(r));
        EXPECT_THROW(next.Next(r), SpoolFormatError);
    }
}

}  // namespace
