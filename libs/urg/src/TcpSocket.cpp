/*
 * Opens a non-blocking IPv4 TCP client socket, waits for the connection with poll up to a time
 * limit, and sends buffers whole before a deadline. The object owns the descriptor. connect closes
 * any previous descriptor first. A failed connect closes the new socket and leaves fd_ at -1. The
 * destructor closes whatever is open.
 */
#include "TcpSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace qrk {

namespace {

// The outcome of a connection in progress on fd: 0, its error, or ETIMEDOUT when nothing answered in time.
int awaitConnection(int fd, int timeoutMs) {
    // A fixed deadline means retries after EINTR never stretch the total wait.
    const auto deadline = TcpSocket::Clock::now() + std::chrono::milliseconds(timeoutMs);
    pollfd p{fd, POLLOUT, 0};
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - TcpSocket::Clock::now()).count();
        if (left < 0) return ETIMEDOUT;
        const int ready = ::poll(&p, 1, static_cast<int>(left));
        // poll found nothing ready in the time that was left, which may have been 0 ms.
        if (ready == 0) return ETIMEDOUT;
        if (ready > 0) break;
        if (errno != EINTR) return errno;
    }
    int error = 0;
    socklen_t length = sizeof error;
    // Writability only says the attempt ended; SO_ERROR says how it ended, such as ECONNREFUSED,
    // or 0 for success.
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
    return error;
}

} // namespace

TcpSocket::~TcpSocket() {
    close();
}

void TcpSocket::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

int TcpSocket::connect(const char* address, int port, int timeoutMs) {
    close();
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<uint16_t>(port));
    // inet_pton accepts only a numeric address, so a host name gives EINVAL.
    if (!address || port < 1 || port > 65535 || ::inet_pton(AF_INET, address, &peer.sin_addr) != 1) return EINVAL;

    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return errno;
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one); // commands are tiny; don't hold them back

    int error = 0;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0)
        error = errno == EINPROGRESS ? awaitConnection(fd, timeoutMs) : errno;
    if (error != 0) {
        ::close(fd);
        return error;
    }
    fd_ = fd;
    return 0;
}

bool TcpSocket::sendAll(std::string_view bytes, Clock::time_point deadline) {
    if (fd_ < 0) return false;
    while (!bytes.empty()) {
        // MSG_NOSIGNAL makes a peer that has closed give EPIPE here instead of a SIGPIPE that
        // would end the process.
        ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent > 0) {
            bytes.remove_prefix(static_cast<size_t>(sent));
            continue;
        }
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
        // Reached on EAGAIN, EWOULDBLOCK or a send of 0 bytes. The loop waits for room until the
        // deadline.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{fd_, POLLOUT, 0};
        // The poll result is not read further; the next send attempt reports what happened.
        if (::poll(&p, 1, static_cast<int>(left)) < 0 && errno != EINTR) return false;
    }
    return true;
}

} // namespace qrk
