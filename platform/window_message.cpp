// Window messages to the status monitor. A window is a Unix datagram socket
// named after the window in the runtime folder; FindWindow finds it while
// the socket exists and gives a handle that stands for the name.
// SendMessage(WM_COPYDATA) sends one datagram, u32 dwData and u32 cbData
// (little-endian) and the payload, without waiting: a socket that nobody
// reads, or one whose queue is full, loses the message.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <unordered_map>

#include "platform/internal.h"

namespace {

std::mutex gMutex;
std::unordered_map<HWND, std::string> gWindows;  // handle -> window name

// The socket path of a window name; empty when it cannot be a socket path.
std::string SocketPath(const std::string& name) {
    if (name.empty()) return "";
    std::string folder = PkRuntimeFolder();
    if (folder.empty()) return "";
    std::string file = name;
    for (char& c : file)
        if (c == '/') c = '_';  // a name is one file, never a path
    std::string path = folder + "/" + file;
    return path.size() < sizeof(sockaddr_un{}.sun_path) ? path : "";
}

HWND FindWindowUtf8(const std::string& name) {
    std::string path = SocketPath(name);
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode))
        return PkFailWith(ERROR_SUCCESS, HWND{});
    std::lock_guard<std::mutex> lock(gMutex);
    for (const auto& [h, n] : gWindows)
        if (n == name) return h;
    HWND h = reinterpret_cast<HWND>(PkNewHandleValue());
    gWindows[h] = name;
    return h;
}

void PutU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Sends one datagram to the socket; true when it was delivered.
bool SendDatagram(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::string path = SocketPath(name);
    if (path.empty()) return false;
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_un to{};
    to.sun_family = AF_UNIX;
    memcpy(to.sun_path, path.c_str(), path.size() + 1);
    ssize_t n = sendto(fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                       reinterpret_cast<sockaddr*>(&to), sizeof to);
    close(fd);
    return n == static_cast<ssize_t>(bytes.size());
}

LRESULT Send(HWND window, UINT message, LPARAM lParam) {
    std::string name;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        auto it = gWindows.find(window);
        if (it == gWindows.end()) return PkFailWith(ERROR_INVALID_WINDOW_HANDLE, LRESULT{0});
        name = it->second;
    }
    // Only WM_COPYDATA reaches the monitor; it knows no other message.
    if (message != WM_COPYDATA) return 0;
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    if (data == nullptr || (data->lpData == nullptr && data->cbData != 0))
        return PkFailWith(ERROR_INVALID_PARAMETER, LRESULT{0});
    const uint8_t* payload = static_cast<const uint8_t*>(data->lpData);
    std::vector<uint8_t> bytes(8);
    PutU32(bytes.data(), static_cast<uint32_t>(data->dwData));
    PutU32(bytes.data() + 4, data->cbData);
    if (data->cbData != 0) bytes.insert(bytes.end(), payload, payload + data->cbData);
    if (kPkCapture)
        PkCaptureMessage(PkTestMessage{name, static_cast<uint32_t>(data->dwData),
                                       std::vector<uint8_t>(bytes.begin() + 8, bytes.end())});
    return SendDatagram(name, bytes) ? TRUE : FALSE;
}

}  // namespace

HWND FindWindowA(const char*, const char* windowName) {
    return FindWindowUtf8(windowName != nullptr ? windowName : "");
}

HWND FindWindowW(const char16_t*, const char16_t* windowName) {
    return FindWindowUtf8(PkUtf8(windowName));
}

LRESULT SendMessageA(HWND window, UINT message, WPARAM, LPARAM lParam) {
    return Send(window, message, lParam);
}

LRESULT SendMessageW(HWND window, UINT message, WPARAM, LPARAM lParam) {
    return Send(window, message, lParam);
}

DWORD PkWindowSocketPath(const char* windowName, char* out, DWORD size) {
    if (PkRuntimeFolder().empty()) return PkFailWith(ERROR_ACCESS_DENIED, DWORD{0});
    std::string path = SocketPath(windowName != nullptr ? windowName : "");
    if (path.empty() || out == nullptr || path.size() + 1 > size) return 0;
    memcpy(out, path.c_str(), path.size() + 1);
    return static_cast<DWORD>(path.size());
}

void PkWindowsReset() {
    std::lock_guard<std::mutex> lock(gMutex);
    gWindows.clear();
}
