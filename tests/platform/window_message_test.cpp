// Status messages: a window is a datagram socket in the runtime folder; a
// message arrives as one datagram, byte for byte, and is captured whether or
// not anybody listens.
#include <filesystem>

#include "platform/platform.h"
#include "tests/common/fixture.h"
#include "tests/common/monitor_socket.h"
#include "tests/common/scratch.h"

namespace {

const char kWindow[] = "Korvane LBP SM";

class WindowMessageTest : public PlatformTest {
protected:
    ScratchFolder dir;
    void SetUp() override {
        PlatformTest::SetUp();
        PkTestSetRuntimeDir(dir.path());
    }
    std::string SocketPath() {
        char path[256];
        EXPECT_GT(PkWindowSocketPath(kWindow, path, sizeof path), 0u);
        return path;
    }
    static LRESULT Send(HWND w, uintptr_t code, const std::vector<uint8_t>& payload) {
        COPYDATASTRUCT cds{code, static_cast<DWORD>(payload.size()),
                           const_cast<uint8_t*>(payload.data())};
        return SendMessageA(w, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
    }
};

}  // namespace

TEST_F(WindowMessageTest, SocketPathIsInTheRuntimeFolder) {
    EXPECT_EQ(SocketPath(), dir.file(kWindow));
    char tiny[8];
    EXPECT_EQ(PkWindowSocketPath(kWindow, tiny, sizeof tiny), 0u);
    EXPECT_EQ(PkWindowSocketPath("", tiny, sizeof tiny), 0u);
}

TEST_F(WindowMessageTest, WindowExistsWhileItsSocketExists) {
    EXPECT_EQ(FindWindowA(nullptr, kWindow), nullptr);
    HWND w;
    {
        MonitorSocket monitor(SocketPath());
        ASSERT_TRUE(monitor.bound());
        w = FindWindowA(nullptr, kWindow);
        EXPECT_NE(w, nullptr);
        EXPECT_EQ(FindWindowW(nullptr, u"Korvane LBP SM"), w);
        EXPECT_EQ(FindWindowA(nullptr, "Other"), nullptr);
    }
    std::filesystem::remove(SocketPath());
    EXPECT_EQ(FindWindowA(nullptr, kWindow), nullptr);
}

TEST_F(WindowMessageTest, DatagramArrivesByteForByte) {
    MonitorSocket monitor(SocketPath());
    ASSERT_TRUE(monitor.bound());
    HWND w = FindWindowA(nullptr, kWindow);
    ASSERT_NE(w, nullptr);
    std::vector<uint8_t> payload = {'J', 'o', 'b', 0, 0xFF, 0x80};
    EXPECT_EQ(Send(w, 0x01020304, payload), TRUE);
    std::vector<uint8_t> expected = {0x04, 0x03, 0x02, 0x01, 6, 0, 0, 0};
    expected.insert(expected.end(), payload.begin(), payload.end());
    EXPECT_EQ(monitor.Receive(), expected);

    EXPECT_EQ(Send(w, 7, {}), TRUE);  // an empty payload is a header alone
    EXPECT_EQ(monitor.Receive(), (std::vector<uint8_t>{7, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(monitor.Receive().empty());  // one datagram per message

    ASSERT_EQ(PkTestStatusMessages().size(), 2u);
    EXPECT_EQ(PkTestStatusMessages()[0].window, kWindow);
    EXPECT_EQ(PkTestStatusMessages()[0].dwData, 0x01020304u);
    EXPECT_EQ(PkTestStatusMessages()[0].payload, payload);
}

TEST_F(WindowMessageTest, NobodyListeningFailsSilently) {
    HWND w;
    {
        MonitorSocket monitor(SocketPath());
        w = FindWindowA(nullptr, kWindow);
    }
    // The monitor quit after the window was found.
    EXPECT_EQ(Send(w, 1, {1, 2, 3}), FALSE);
    ASSERT_EQ(PkTestStatusMessages().size(), 1u);  // still captured
    EXPECT_EQ(PkTestStatusMessages()[0].payload, (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(WindowMessageTest, ForeignWindowHandleAndOtherMessages) {
    int local;
    EXPECT_EQ(Send(static_cast<HWND>(&local), 1, {1}), 0);
    EXPECT_EQ(GetLastError(), DWORD{ERROR_INVALID_WINDOW_HANDLE});
    MonitorSocket monitor(SocketPath());
    HWND w = FindWindowA(nullptr, kWindow);
    EXPECT_EQ(SendMessageA(w, 0x0010 /* WM_CLOSE */, 0, 0), 0);
    EXPECT_EQ(SendMessageA(w, WM_COPYDATA, 0, 0), 0);  // no COPYDATASTRUCT
    EXPECT_TRUE(monitor.Receive().empty());
    EXPECT_TRUE(PkTestStatusMessages().empty());
}
