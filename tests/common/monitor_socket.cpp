/*
 * Binds a datagram socket at a path and reads from it without blocking.
 */
#include "tests/common/monitor_socket.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

MonitorSocket::MonitorSocket(const std::string& path) : path_(path) {
    fd_ = socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
    // Binding fails when the path already exists, so the old entry goes first.
    unlink(path.c_str());
    // A path too long for the address was cut above and is refused here.
    bound_ = fd_ >= 0 && path.size() < sizeof(addr.sun_path) &&
             bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
}

MonitorSocket::~MonitorSocket() {
    if (fd_ >= 0) close(fd_);
    unlink(path_.c_str());
}

std::vector<uint8_t> MonitorSocket::Receive() {
    std::vector<uint8_t> buf(65536);
    ssize_t n = recv(fd_, buf.data(), buf.size(), MSG_DONTWAIT);
    buf.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return buf;
}
