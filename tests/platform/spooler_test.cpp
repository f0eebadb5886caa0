// The spooler: the printer table, printer handles, documents to sinks and
// to output files, GetPrinterW's two-call protocol, and failure injection.
#include <fstream>

#include "platform/platform.h"
#include "tests/common/fixture.h"
#include "tests/common/scratch.h"

namespace {

// Drives the spooler as a client would: a printer is registered, opened by name, given a document
// with pages and bytes, and closed. The recording printer logs what reaches its sink, and the
// tests compare that log and the collected bytes with what they sent; refused calls leave no entry
// in it. The printer table, the handles and the log are state of the platform layer, and a
// document has to be started on a handle before that handle takes pages or writes.
class SpoolerTest : public PlatformTest {
protected:
    // EXPECT rather than ASSERT, because the ASSERT macros return without a value and so can't be
    // used in a function that returns one. After a failed open the test goes on with a null
    // handle.
    HANDLE OpenOrFail(const char* name) {
        HANDLE h = nullptr;
        EXPECT_TRUE(OpenPrinterA(name, &h, nullptr)) << name;
        return h;
    }
    // Gives the job id, or 0 when the document is refused. Without an output name the document
    // goes to the printer's sink, with one it goes to that file. The casts are needed because the
    // structure has non-const string pointers.
    static DWORD StartDoc(HANDLE h, const char* doc, const char* output = nullptr) {
        DOC_INFO_2A info{const_cast<char*>(doc), const_cast<char*>(output),
                         const_cast<char*>("RAW"), 0, 0};
        return StartDocPrinterA(h, 2, &info);
    }
    // Reduces the log to the call names, so that a whole sequence can be compared at once, order
    // and count included.
    static std::vector<std::string> CallNames() {
        std::vector<std::string> names;
        for (const auto& c : PkTestSpoolCalls()) names.push_back(c.call);
        return names;
    }
};

using Names = std::vector<std::string>;

}  // namespace

TEST_F(SpoolerTest, PrinterTable) {
    // Starts as a non-null value, so that the null check below proves the failed open has cleared
    // it.
    HANDLE h = reinterpret_cast<HANDLE>(1);
    EXPECT_FALSE(OpenPrinterA("Missing", &h, nullptr));
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_PRINTER_NAME});
    ASSERT_TRUE(PkRegisterPrinter("Office", "LPT1:", nullptr));
    EXPECT_FALSE(PkRegisterPrinter("", "x", nullptr));
    HANDLE office = OpenOrFail("office");  // names are matched without case
    EXPECT_NE(office, nullptr);
    PkUnregisterPrinter("Office");
    EXPECT_FALSE(OpenPrinterA("Office", &h, nullptr));
    EXPECT_TRUE(ClosePrinter(office));  // a handle outlives its printer's entry
    EXPECT_FALSE(ClosePrinter(office));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_HANDLE});

    // Stops at the first refusal. The limit of 1000 only keeps the loop finite should the table
    // accept everything.
    int registered = 0;
    while (registered < 1000 &&
           PkRegisterPrinter(("P" + std::to_string(registered)).c_str(), "", nullptr))
        ++registered;
    EXPECT_LT(registered, 1000);  // the table is bounded
    // The table is full at this point, but P0 already has an entry, so registering it again needs
    // no new one.
    EXPECT_TRUE(PkRegisterPrinter("P0", "new port", nullptr));  // replacing still works
}

TEST_F(SpoolerTest, GetPrinterTwoCallProtocol) {
    PkRegisterPrinter("Korvane LBP-1420", "USB001", nullptr);
    HANDLE h = OpenOrFail("Korvane LBP-1420");
    DWORD needed = 0;
    EXPECT_FALSE(GetPrinterW(h, 2, nullptr, 0, &needed));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INSUFFICIENT_BUFFER});
    // The name has 16 characters and the port 6. With a terminator each and 2 bytes per UTF-16
    // unit, that is 34 + 14 = 48 bytes after the structure.
    const DWORD expected = sizeof(PRINTER_INFO_2W) + 2 * (16 + 1) + 2 * (6 + 1);
    EXPECT_EQ(needed, expected);
    std::vector<BYTE> buf(needed);
    // One byte too few is refused like no buffer at all, and needed has to come back as the full
    // size, since the next call passes it as the buffer length.
    EXPECT_FALSE(GetPrinterW(h, 2, buf.data(), needed - 1, &needed));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INSUFFICIENT_BUFFER});
    ASSERT_TRUE(GetPrinterW(h, 2, buf.data(), needed, &needed));
    PRINTER_INFO_2W info;
    // Only the structure is copied out. Its string pointers still point into buf, which has to
    // stay alive and unmoved while they are read.
    memcpy(&info, buf.data(), sizeof info);
    EXPECT_EQ(PkUtf8(info.pPrinterName), "Korvane LBP-1420");
    EXPECT_EQ(PkUtf8(info.pPortName), "USB001");
    EXPECT_EQ(info.pDriverName, nullptr);
    // Both strings lie inside the caller's buffer, after the structure.
    BYTE* name = reinterpret_cast<BYTE*>(info.pPrinterName);
    BYTE* port = reinterpret_cast<BYTE*>(info.pPortName);
    EXPECT_GE(name, buf.data() + sizeof info);
    // The port takes 7 units with its terminator, so it ends on the last byte of the buffer: it's
    // stored last and needed has no slack.
    EXPECT_EQ(port + 2 * 7, buf.data() + needed);
    EXPECT_FALSE(GetPrinterW(h, 1, buf.data(), needed, &needed));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_LEVEL});
    // A valid address that was never given out as a printer handle: being non-null isn't enough to
    // be accepted.
    int local;
    EXPECT_FALSE(GetPrinterW(&local, 2, buf.data(), needed, &needed));
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_HANDLE});
    ClosePrinter(h);
}

TEST_F(SpoolerTest, RecordingPrinterSeesEveryCallInOrder) {
    PkTestRegisterRecordingPrinter("Rec", "FILE:");
    HANDLE h = OpenOrFail("Rec");
    DWORD job = StartDoc(h, "Report");
    EXPECT_GT(job, 0u);
    EXPECT_TRUE(StartPagePrinter(h));
    DWORD written = 0;
    // The escape byte and the 8 characters after it make 9 bytes. The hex escape ends at the
    // percent sign, which is no hex digit.
    EXPECT_TRUE(WritePrinter(h, "\x1B%-12345X", 9, &written));
    EXPECT_EQ(written, 9u);
    EXPECT_TRUE(WritePrinter(h, "ab", 2, &written));
    EXPECT_TRUE(EndPagePrinter(h));
    EXPECT_TRUE(EndDocPrinter(h));
    EXPECT_GT(StartDoc(h, "Second"), job);  // job ids grow
    EXPECT_TRUE(ClosePrinter(h));          // ends the open document
    // No EndDocPrinter was called for the second document, yet its EndDoc stands before Close:
    // closing the handle supplies it.
    EXPECT_EQ(CallNames(), (Names{"StartDoc", "StartPage", "Write", "Write", "EndPage", "EndDoc",
                                  "StartDoc", "EndDoc", "Close"}));
    EXPECT_EQ(PkTestSpoolCalls()[0].docName, "Report");
    EXPECT_EQ(PkTestSpoolCalls()[0].outputFile, "");
    std::vector<uint8_t> bytes = PkTestSpoolBytes();
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "\x1B%-12345Xab");
}

TEST_F(SpoolerTest, OutputFileReceivesTheDocument) {
    ScratchFolder dir;
    std::string out = dir.file("job.prn");
    // The temporary stream is closed at the end of this statement, before the spooler opens the
    // file. The text is longer than the 5 bytes written later, so any of it that was not truncated
    // would show.
    std::ofstream(out) << "old contents that must go";
    PkTestRegisterRecordingPrinter("Rec", "FILE:");
    HANDLE h = OpenOrFail("Rec");
    ASSERT_GT(StartDoc(h, "ToFile", out.c_str()), 0u);
    DWORD written;
    EXPECT_TRUE(WritePrinter(h, "PJL", 3, &written));
    // The first of these bytes is zero, so the length must come from the count and not from a
    // terminator. The comparison below names its length of 5 for the same reason.
    EXPECT_TRUE(WritePrinter(h, "\0\1", 2, &written));
    EXPECT_TRUE(EndDocPrinter(h));
    std::ifstream in(out, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::string("PJL\0\1", 5));
    EXPECT_TRUE(PkTestSpoolBytes().empty());  // the sink did not get the bytes
    // Writes that go to a file are missing from the log, while the start and end of the document
    // are still in it.
    EXPECT_EQ(CallNames(), (Names{"StartDoc", "EndDoc"}));
    EXPECT_EQ(PkTestSpoolCalls()[0].outputFile, out);
    ClosePrinter(h);

    // A printer without a sink prints to files only.
    PkRegisterPrinter("FileOnly", "FILE:", nullptr);
    h = OpenOrFail("FileOnly");
    EXPECT_EQ(StartDoc(h, "NoFile"), 0u);
    // The missing folder is reported when the document starts, not at the first write.
    EXPECT_EQ(StartDoc(h, "Missing folder", dir.file("no/such.prn").c_str()), 0u);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_PATH_NOT_FOUND});
    // The two refused starts have left no document open on the handle, otherwise this one would be
    // refused as well.
    EXPECT_GT(StartDoc(h, "File", out.c_str()), 0u);
    ClosePrinter(h);
}

TEST_F(SpoolerTest, CallsOutsideADocumentFail) {
    PkTestRegisterRecordingPrinter("Rec", "FILE:");
    HANDLE h = OpenOrFail("Rec");
    // Non-zero, so that the check below shows the failed write setting it to 0.
    DWORD written = 5;
    EXPECT_FALSE(WritePrinter(h, "x", 1, &written));
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_SPL_NO_STARTDOC});
    EXPECT_FALSE(StartPagePrinter(h));
    EXPECT_FALSE(EndPagePrinter(h));
    EXPECT_FALSE(EndDocPrinter(h));
    ASSERT_GT(StartDoc(h, "One"), 0u);
    EXPECT_EQ(StartDoc(h, "Two"), 0u);  // one document at a time
    DOC_INFO_2A info{};
    EXPECT_EQ(StartDocPrinterA(h, 3, &info), 0u);
    int local;
    HANDLE foreign[] = {&local, nullptr, INVALID_HANDLE_VALUE};
    for (HANDLE bad : foreign) {
        EXPECT_FALSE(WritePrinter(bad, "x", 1, &written));
        EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_HANDLE});
        EXPECT_EQ(StartDoc(bad, "x"), 0u);
        EXPECT_FALSE(EndDocPrinter(bad));
    }
    // Of all the calls above only the first accepted StartDoc was logged.
    EXPECT_EQ(CallNames(), (Names{"StartDoc"}));
}

TEST_F(SpoolerTest, InjectedFailures) {
    PkTestRegisterRecordingPrinter("Rec", "FILE:");
    HANDLE h = OpenOrFail("Rec");
    ASSERT_GT(StartDoc(h, "Doc"), 0u);
    // The count runs from the arming: the first write passes, the second fails once and the third
    // passes again.
    PkTestFailNth(PkFail::WritePrinter, 2);
    PkTestFailNth(PkFail::StartPagePrinter, 1);
    PkTestFailNth(PkFail::EndPagePrinter, 1);
    DWORD written = 9;
    EXPECT_FALSE(StartPagePrinter(h));
    // Works although StartPagePrinter has just failed: a write needs an open document, not an open
    // page.
    EXPECT_TRUE(WritePrinter(h, "a", 1, &written));
    EXPECT_FALSE(WritePrinter(h, "b", 1, &written));
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_WRITE_FAULT});
    EXPECT_TRUE(WritePrinter(h, "c", 1, &written));
    EXPECT_FALSE(EndPagePrinter(h));
    // The refused write counts as a call too, which makes 3, but only the bytes of the other two
    // reach the sink.
    EXPECT_EQ(PkTestCalls(PkFail::WritePrinter), 3);
    std::vector<uint8_t> bytes = PkTestSpoolBytes();
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "ac");
}

namespace {
// A sink that refuses writes after a number of bytes.
struct Limited {
    // Bytes the sink will still take; got counts those it has taken.
    size_t left;
    size_t got = 0;
};
// Takes a write whole or not at all. With 3 bytes left, "ab" is taken and leaves 1; "cd" needs 2,
// is refused and changes neither counter, so got stays at 2.
bool LimitedWrite(void* c, const void*, DWORD bytes) {
    auto* l = static_cast<Limited*>(c);
    if (bytes > l->left) return false;
    l->left -= bytes;
    l->got += bytes;
    return true;
}
}  // namespace

TEST_F(SpoolerTest, SinkRefusalFailsWritePrinter) {
    Limited limited{3};
    // The first member is the context that LimitedWrite gets back as its first argument, so
    // limited has to outlive the printer's use. The callbacks left null are optional: the document
    // below starts without them.
    PkPrinterSink sink{&limited, nullptr, nullptr, LimitedWrite, nullptr, nullptr, nullptr};
    PkRegisterPrinter("Small", "NUL:", &sink);
    HANDLE h = OpenOrFail("Small");
    ASSERT_GT(StartDoc(h, "Doc"), 0u);
    DWORD written;
    EXPECT_TRUE(WritePrinter(h, "ab", 2, &written));
    EXPECT_FALSE(WritePrinter(h, "cd", 2, &written));
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(limited.got, 2u);
    ClosePrinter(h);
}
