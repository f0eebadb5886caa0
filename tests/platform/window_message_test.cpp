// Status messages: a window is a datagram socket in the runtime folder; a
// message arrives as one datagram, byte for byte, and is captured whether or
// not anybody listens.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/platform.h"
#include "tests/common/fixture.h"
#include "tests/common/monitor_socket.h"
#include "tests/common/scratch.h"

namespace {

// Follows a status message from a window title to a socket: PkWindowSocketPath derives the path,
// FindWindowA gives a handle if a socket is there, and SendMessageA with WM_COPYDATA sends one
// datagram to it. A MonitorSocket plays the listener and has to be bound before the window can be
// found. The fixture names a scratch folder as the runtime folder; the last test undoes that to
// reach the fallback in the temporary folder.
const char kWindow[] = "Korvane LBP SM";

class WindowMessageTest : public PlatformTest {
protected:
    // As a member it is created before SetUp and removed after the test body, so it outlasts the
    // sockets that the tests bind in it.
    ScratchFolder dir;
    // The folder is named after the base set-up, so that nothing done there can replace it.
    void SetUp() override {
        PlatformTest::SetUp();
        PkTestSetRuntimeDir(dir.path());
    }
    std::string SocketPath() {
        // A result of 0 means that no path was written, so the buffer may only be trusted after a
        // non-zero one.
        char path[256];
        EXPECT_GT(PkWindowSocketPath(kWindow, path, sizeof path), 0u);
        return path;
    }
    // Packs code, byte count and data pointer the way WM_COPYDATA expects them. The message
    // carries the address of a local structure, so the call must be done with it by the time it
    // returns.
    static LRESULT Send(HWND w, uintptr_t code, const std::vector<uint8_t>& payload) {
        COPYDATASTRUCT cds{code, static_cast<DWORD>(payload.size()),
                           const_cast<uint8_t*>(payload.data())};
        return SendMessageA(w, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
    }
};

}  // namespace

TEST_F(WindowMessageTest, SocketPathIsInTheRuntimeFolder) {
    EXPECT_EQ(SocketPath(), dir.file(kWindow));
    // Eight bytes can't hold even the 14 characters of the window name, so the path is refused
    // rather than cut short.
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
    // The check below needs the file to be absent. If the monitor has already deleted it, remove
    // just returns false.
    std::filesystem::remove(SocketPath());
    EXPECT_EQ(FindWindowA(nullptr, kWindow), nullptr);
}

TEST_F(WindowMessageTest, DatagramArrivesByteForByte) {
    MonitorSocket monitor(SocketPath());
    ASSERT_TRUE(monitor.bound());
    HWND w = FindWindowA(nullptr, kWindow);
    ASSERT_NE(w, nullptr);
    // A zero byte and bytes above 0x7F would be lost or changed if the payload were handled as
    // text.
    std::vector<uint8_t> payload = {'J', 'o', 'b', 0, 0xFF, 0x80};
    EXPECT_EQ(Send(w, 0x01020304, payload), TRUE);
    // The header is 8 bytes, low byte first: the code 0x01020304 becomes 04 03 02 01, then the
    // payload length 6 becomes 06 00 00 00. The 6 payload bytes follow, 14 in all.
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
        // The monitor lives only inside this block, but the handle found here is used after it.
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
    // Covers all three sends above: a foreign handle, another message and a missing structure are
    // turned away before the capture, unlike a message that merely finds no listener.
    EXPECT_TRUE(PkTestStatusMessages().empty());
}

// Without a runtime folder named, the sockets go to a folder of this user's
// own in the temporary folder: created with mode 0700, and refused (no
// window, no socket path) when what is there is anything else.
TEST_F(WindowMessageTest, PrivateFallbackFolderIsCheckedBeforeUse) {
    // Keeps whether each variable was set apart from its value, so that an unset one isn't
    // restored as an empty one. The value is copied before unsetenv, which may invalidate the
    // pointer from getenv.
    struct Saved {
        const char* name;
        std::string value;
        bool set;
    } saved[] = {{"PELK4_RUNTIME_DIR", "", false}, {"XDG_RUNTIME_DIR", "", false}};
    for (Saved& s : saved) {
        const char* v = getenv(s.name);
        s.set = v != nullptr;
        if (s.set) s.value = v;
        unsetenv(s.name);
    }
    ScratchFolder tmp;
    PkTestSetRuntimeDir("");
    PkTestSetTempDir(tmp.path());
    // Has to match the name that the platform builds itself: for user id 1000 it ends in
    // pelk4-1000.
    const std::string folder = tmp.file("pelk4-" + std::to_string(getuid()));
    namespace fs = std::filesystem;
    const auto other = tmp.file("other");
    struct Case {
        const char* what;
        std::function<void()> make;
        bool accepted;
    } cases[] = {
        {"missing", [] {}, true},
        {"mode 0700", [&] { fs::create_directory(folder); fs::permissions(folder, fs::perms::owner_all); }, true},
        {"mode 0755", [&] { fs::create_directory(folder); fs::permissions(folder, fs::perms(0755)); }, false},
        {"mode 0701", [&] { fs::create_directory(folder); fs::permissions(folder, fs::perms(0701)); }, false},
        {"symbolic link", [&] {
             fs::create_directory(other);
             // The target itself has the accepted mode and owner, so the link is the only reason
             // left for a refusal.
             fs::permissions(other, fs::perms::owner_all);
             fs::create_directory_symlink(other, folder);
         }, false},
        {"file", [&] { std::ofstream(folder).put('x'); }, false},
        {"other owner", [&] {
             fs::create_directory(folder);
             fs::permissions(folder, fs::perms::owner_all);
             // Giving a folder to another user needs root, hence the skip in the loop. A failed
             // ASSERT here leaves only this lambda, not the test.
             ASSERT_EQ(chown(folder.c_str(), getuid() == 0 ? 65534 : 0, getgid()), 0);
         }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (std::string(c.what) == "other owner" && getuid() != 0) continue;  // needs root
        // Removing a link leaves its target in place, so the target is removed separately. Each
        // case then starts from an empty place.
        fs::remove_all(folder);
        fs::remove_all(other);
        c.make();
        char path[256] = "";
        // Cleared so that an error seen below comes from this call and not from the previous case.
        SetLastError(0);
        const DWORD n = PkWindowSocketPath(kWindow, path, sizeof path);
        EXPECT_EQ(n != 0, c.accepted);
        if (c.accepted) {
            EXPECT_EQ(std::string(path), folder + "/" + kWindow);
            struct stat st;
            // Uses lstat because stat would follow a link and report the folder behind it.
            ASSERT_EQ(lstat(folder.c_str(), &st), 0);
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            // The mask includes the set-id and sticky bits, so they have to be clear as well. In
            // the "missing" case this is the mode of the folder that the call has just created.
            EXPECT_EQ(st.st_mode & 07777, 0700u);
        } else {
            EXPECT_EQ(GetLastError(), DWORD{ERROR_ACCESS_DENIED});
            EXPECT_EQ(FindWindowA(nullptr, kWindow), nullptr);
        }
    }
    fs::remove_all(folder);
    for (const Saved& s : saved)
        if (s.set) setenv(s.name, s.value.c_str(), 1);
}
