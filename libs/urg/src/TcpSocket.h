#pragma once
// A non-blocking IPv4 TCP client connection with time limits on connecting and sending.
#include <chrono>
#include <string_view>

namespace qrk {

class TcpSocket {
public:
    using Clock = std::chrono::steady_clock;

    TcpSocket() = default;
    ~TcpSocket();
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    // address: a numeric IPv4 address. 0 when connected, else why not as an errno value: EINVAL for an address
    // or port it cannot take, ETIMEDOUT when nothing answered within timeoutMs, else the system's own
    // (ECONNREFUSED, ENETUNREACH, EHOSTUNREACH, ...).
    int connect(const char* address, int port, int timeoutMs);
    void close();
    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }

    // Sends every byte before the deadline; false on an error or a time-out.
    bool sendAll(std::string_view bytes, Clock::time_point deadline);

private:
    int fd_ = -1;
};

} // namespace qrk
