// pelk4 monitor: a stand-in for the printer's status monitor. It binds the
// datagram socket that stands for the window "Korvane LBP SM" and prints one
// line for every job the renderer announces: the printer and port names.
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <memory>

#include "core/bytes.h"
#include "platform/platform.h"
#include "support/text.h"
#include "tools/host/command.h"
#include "tools/host/spoolfile.h"
#include "tools/host/terminal_text.h"

namespace {

constexpr char kMonitorWindow[] = "Korvane LBP SM";
// The announcement: the printer name in 125 characters, then the port name
// in 128 characters; UTF-16LE from the spooler edition, 8-bit from the
// frame-buffer edition.
constexpr size_t kPrinterChars = 125;
constexpr size_t kPortChars = 128;
constexpr size_t kPayloadChars = kPrinterChars + kPortChars;

volatile sig_atomic_t gStop = 0;
void OnSignal(int) { gStop = 1; }

struct MonitorArgs {
    int count = 0;
    double timeout = 0;
};

// A text field of the payload: up to its first NUL or its end.
std::string Field(const uint8_t* p, size_t chars, bool wide) {
    if (!wide) return std::string(reinterpret_cast<const char*>(p), TextLength(reinterpret_cast<const char*>(p), chars));
    std::u16string text;
    for (size_t i = 0; i < chars; ++i) {
        char16_t c = static_cast<char16_t>(p[2 * i] | (p[2 * i + 1] << 8));
        if (c == 0) break;
        text += c;
    }
    return PkUtf8(text.c_str());
}

// One line for a datagram: u32 dwData, u32 cbData, the payload.
std::string Describe(const uint8_t* d, size_t n) {
    if (n < 8) return "message of " + std::to_string(n) + " bytes (too short)";
    uint32_t dwData = GetLE32(d), cbData = GetLE32(d + 4);
    if (cbData != n - 8) return "message with a payload of " + std::to_string(n - 8) +
                                " bytes that claims " + std::to_string(cbData);
    bool wide = cbData == 2 * kPayloadChars;
    if (dwData != 0 || (!wide && cbData != kPayloadChars))
        return "message " + std::to_string(dwData) + " of " + std::to_string(cbData) + " bytes";
    size_t unit = wide ? 2 : 1;
    return "job: printer \"" + Printable(Field(d + 8, kPrinterChars, wide)) + "\" port \"" +
           Printable(Field(d + 8 + unit * kPrinterChars, kPortChars, wide)) + "\"";
}

int Monitor(const MonitorArgs& a) {
    char path[sizeof(sockaddr_un::sun_path)];
    if (PkWindowSocketPath(kMonitorWindow, path, sizeof path) == 0) {
        if (GetLastError() == ERROR_ACCESS_DENIED)
            std::cerr << "pelk4 monitor: the private runtime folder is refused (not a folder of "
                         "mode 0700 of this user); set PELK4_RUNTIME_DIR\n";
        else
            std::cerr << "pelk4 monitor: the socket path does not fit a socket address\n";
        return kExitBadInput;
    }
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        std::cerr << "pelk4 monitor: socket: " << std::strerror(errno) << "\n";
        return kExitBadInput;
    }
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path, std::strlen(path) + 1);
    // A socket left by a monitor that has gone refuses connections: remove
    // it. One that accepts belongs to a monitor that still runs.
    if (access(path, F_OK) == 0) {
        int probe = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        bool live = probe >= 0 && connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        if (probe >= 0) close(probe);
        if (live) {
            std::cerr << "pelk4 monitor: another status monitor listens on " << path << "\n";
            close(fd);
            return kExitBadInput;
        }
        unlink(path);
    }
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        std::cerr << "pelk4 monitor: cannot bind " << path << ": " << std::strerror(errno) << "\n";
        close(fd);
        return kExitBadInput;
    }
    struct sigaction sa{};
    sa.sa_handler = OnSignal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    std::cerr << "pelk4 monitor: listening on " << path << std::endl;

    int seen = 0;
    int status = kExitOk;
    int waitMs = a.timeout > 0 ? static_cast<int>(a.timeout * 1000) : -1;
    std::vector<uint8_t> buf(65536);
    while (!gStop && (a.count == 0 || seen < a.count)) {
        pollfd p{fd, POLLIN, 0};
        int r = poll(&p, 1, waitMs);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
            if (r == 0) std::cerr << "pelk4 monitor: no announcement within " << a.timeout << " s\n";
            status = kExitRefused;
            break;
        }
        ssize_t n = recv(fd, buf.data(), buf.size(), 0);
        if (n < 0) continue;
        std::cout << Describe(buf.data(), static_cast<size_t>(n)) << std::endl;
        ++seen;
    }
    close(fd);
    unlink(path);
    return status;
}

void Setup(CLI::App& app, int& status) {
    auto a = std::make_shared<MonitorArgs>();
    CLI::App* cmd = app.add_subcommand("monitor", "print each job the renderer announces");
    cmd->add_option("--count", a->count, "stop after this many announcements (0 = never)")
        ->check(CLI::NonNegativeNumber);
    cmd->add_option("--timeout", a->timeout,
                    "give up (exit status 1) when no announcement comes for this many seconds")
        ->check(CLI::NonNegativeNumber);
    cmd->callback([a, &status] { status = Monitor(*a); });
}

const CommandRegistrar registrar(Setup);

}  // namespace
