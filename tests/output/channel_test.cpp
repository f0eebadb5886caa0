// The output channel: 4096-byte chunks, whole blocks straight from the
// caller's memory, and the closing sequence after a failed spooler write.
#include <cstring>
#include <string>
#include <vector>

#include "core/frame.h"
#include "output/channel.h"
#include "tests/common/fixture.h"

namespace {

// A printer sink that remembers every call, the size of each write and
// where its bytes came from.
struct Capture {
    std::vector<std::string> calls;
    std::vector<size_t> sizes;
    // Addresses are kept only to be compared with the caller's range later; they are not read
    // through, so the memory behind them may already be gone.
    std::vector<const void*> sources;
    std::vector<uint8_t> bytes;
    bool failWrites = false;
};

// The lambdas capture nothing, so they can be stored as plain callbacks, and the Capture reaches
// them only through the context pointer. It must therefore stay at the same address and outlive
// the printer handle.
PkPrinterSink CaptureSink(Capture* c) {
    PkPrinterSink s{};
    s.context = c;
    s.startDoc = [](void* ctx, const char*, const char*) {
        static_cast<Capture*>(ctx)->calls.push_back("StartDoc");
        return true;
    };
    s.startPage = [](void* ctx) {
        static_cast<Capture*>(ctx)->calls.push_back("StartPage");
        return true;
    };
    s.write = [](void* ctx, const void* data, DWORD n) {
        Capture* c = static_cast<Capture*>(ctx);
        c->calls.push_back("Write");
        c->sizes.push_back(n);
        c->sources.push_back(data);
        const uint8_t* b = static_cast<const uint8_t*>(data);
        // The bytes are recorded before the result is chosen, so a write refused through
        // failWrites still appears in calls, sizes and bytes.
        c->bytes.insert(c->bytes.end(), b, b + n);
        return !c->failWrites;
    };
    s.endPage = [](void* ctx) {
        static_cast<Capture*>(ctx)->calls.push_back("EndPage");
        return true;
    };
    s.endDoc = [](void* ctx) {
        static_cast<Capture*>(ctx)->calls.push_back("EndDoc");
        return true;
    };
    s.close = [](void* ctx) { static_cast<Capture*>(ctx)->calls.push_back("Close"); };
    return s;
}

class ChannelTest : public PlatformTest {
protected:
    Capture capture;
    FRAME* frame = nullptr;

    void SetUp() override {
        PlatformTest::SetUp();
        PkPrinterSink sink = CaptureSink(&capture);
        ASSERT_TRUE(PkRegisterPrinter("Channel Printer", "FILE:", &sink));
        HANDLE h = nullptr;
        ASSERT_TRUE(OpenPrinterA("Channel Printer", &h, nullptr));
        DOC_INFO_2A info{};
        char name[] = "doc";
        char type[] = "RAW";
        info.pDocName = name;
        info.pDatatype = type;
        ASSERT_NE(StartDocPrinterA(h, 2, &info), 0u);
        // Opening the document may already have logged calls; clearing them leaves the tests with
        // only what the channel itself does.
        capture.calls.clear();
        frame = new FRAME{};
        frame->hPrinter = h;
        // The printer was opened by hand above, so the frame has to be marked open here as well.
        frame->lSpoolOpen = 1;
        lpFrame = frame;
    }
    void TearDown() override {
        // After a failed write the channel has closed the printer itself and cleared the handle,
        // so it must not be closed a second time.
        if (frame->hPrinter != nullptr) ClosePrinter(frame->hPrinter);
        delete frame;
        PlatformTest::TearDown();
    }
    // Byte i is seed + 7 * i modulo 256: seed 1 gives 1, 8, 15 and so on. Neighbouring bytes
    // differ, so a shifted or lost byte shows up in the comparison.
    std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
        std::vector<uint8_t> v(n);
        for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 7);
        return v;
    }
};

TEST_F(ChannelTest, ChunkingCases) {
    struct Case {
        const char* name;
        uint32_t pending;
        uint32_t write;
        std::vector<size_t> sizes;
        std::vector<bool> direct;  // per WritePrinter: straight from the caller
        uint32_t left;
    } cases[] = {
        {"fills the buffer exactly", 100, 3996, {4096}, {false}, 0},
        {"two blocks from empty", 0, 10000, {4096, 4096}, {false, true}, 1808},
        {"block and tail", 100, 8192, {4096, 4096}, {false, true}, 100},
        {"small write waits", 10, 20, {}, {}, 30},
    };
    for (const Case& c : cases) {
        // Assigning a fresh value empties the record but keeps its address, which the sink still
        // holds as its context. The pending count is reset too, because the cases share one frame
        // and the previous one may have left bytes behind.
        capture = Capture{};
        frame->ulOutCount = 0;
        std::vector<uint8_t> old = Pattern(c.pending, 1);
        if (c.pending) {
            ASSERT_EQ(myWriteSwitch(lpFrame, old.data(), c.pending), c.pending);
        }
        std::vector<uint8_t> data = Pattern(c.write, 50);
        EXPECT_EQ(myWriteSwitch(lpFrame, data.data(), c.write), c.write) << c.name;
        EXPECT_EQ(capture.sizes, c.sizes) << c.name;
        // Bounded by both lists, so a wrong number of writes is reported by the check above and
        // doesn't read past the end here.
        for (size_t i = 0; i < c.direct.size() && i < capture.sources.size(); ++i) {
            const bool fromCaller = capture.sources[i] >= static_cast<const void*>(data.data()) &&
                                    capture.sources[i] < static_cast<const void*>(data.data() + data.size());
            EXPECT_EQ(fromCaller, c.direct[i]) << c.name << " write " << i;
        }
        EXPECT_EQ(frame->ulOutCount, c.left) << c.name;
        // Order of the bytes: everything sent and pending is old then new.
        std::vector<uint8_t> all = old;
        all.insert(all.end(), data.begin(), data.end());
        std::vector<uint8_t> seen = capture.bytes;
        seen.insert(seen.end(), frame->aubOutBuffer, frame->aubOutBuffer + frame->ulOutCount);
        EXPECT_EQ(seen, all) << c.name;
    }
}

TEST_F(ChannelTest, NothingToSendOrNothingToTake) {
    EXPECT_EQ(myEndSpoolPage(lpFrame), 0);
    uint8_t b = 1;
    EXPECT_EQ(myWriteSwitch(lpFrame, &b, 0), 0u);
    // A null pointer takes nothing even with a length of 5, and the pending count stays at zero.
    EXPECT_EQ(myWriteSwitch(lpFrame, nullptr, 5), 0u);
    EXPECT_EQ(frame->ulOutCount, 0u);
    EXPECT_TRUE(capture.calls.empty());
    EXPECT_EQ(myStartSpoolPage(lpFrame), 1);
    ASSERT_EQ(myWriteSwitch(lpFrame, &b, 1), 1u);
    EXPECT_EQ(myEndSpoolPage(lpFrame), 1);
    EXPECT_EQ(capture.sizes, std::vector<size_t>{1});
}

TEST_F(ChannelTest, FailedWriteClosesTheChannel) {
    std::vector<uint8_t> data = Pattern(100, 3);
    // 100 bytes are less than a chunk, so they only wait in the buffer; the failure appears when
    // the end of the page flushes them.
    ASSERT_EQ(myWriteSwitch(lpFrame, data.data(), 100), 100u);
    capture.failWrites = true;
    EXPECT_EQ(myEndSpoolPage(lpFrame), 0);
    EXPECT_EQ(capture.calls, (std::vector<std::string>{"Write", "EndPage", "EndDoc", "Close"}));
    EXPECT_EQ(frame->lSpoolOpen, 0);
    EXPECT_EQ(frame->hPrinter, nullptr);
    EXPECT_EQ(frame->ulOutCount, 0u);
    capture.calls.clear();
    // With the channel closed, writes report 0 bytes taken and nothing reaches the sink any more.
    EXPECT_EQ(myWriteSwitch(lpFrame, data.data(), 100), 0u);
    EXPECT_EQ(myEndSpoolPage(lpFrame), 0);
    EXPECT_TRUE(capture.calls.empty());
}

TEST_F(ChannelTest, FailureInTheMiddleOfALargeWriteDropsTheRest) {
    // The failure is injected in the second WritePrinter call and not by the sink, so the sink
    // sees only the first 4096 bytes. The rest of the 20000 is dropped, yet the full count is
    // returned.
    PkTestFailNth(PkFail::WritePrinter, 2);
    std::vector<uint8_t> data = Pattern(20000, 9);
    EXPECT_EQ(myWriteSwitch(lpFrame, data.data(), 20000), 20000u) << "callers never see the failure";
    EXPECT_EQ(frame->lSpoolOpen, 0);
    EXPECT_EQ(frame->ulOutCount, 0u);
    EXPECT_EQ(capture.sizes, std::vector<size_t>{4096});
}

}  // namespace
