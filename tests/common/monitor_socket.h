// A datagram socket standing in for the status-monitor window: bound at a
// path (a stale file there is replaced), removed when it goes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class MonitorSocket {
public:
    explicit MonitorSocket(const std::string& path);
    ~MonitorSocket();
    MonitorSocket(const MonitorSocket&) = delete;
    MonitorSocket& operator=(const MonitorSocket&) = delete;

    bool bound() const { return bound_; }
    // One datagram, without waiting; empty when none is queued.
    std::vector<uint8_t> Receive();

private:
    std::string path_;
    int fd_;
    bool bound_;
};
