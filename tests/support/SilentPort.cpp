#include "SilentPort.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <stdexcept>
#include <string>

#include "SocketAddress.h"

namespace {

// More connections than a queue of the shortest length holds.
constexpr std::size_t maxFillers = 8;
// How long an attempt waits for its handshake before the queue counts as full; on loopback the system answers
// within the connect call itself.
constexpr int answerWaitMs = 500;

} // namespace

SilentPort::SilentPort() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in any = loopbackAddress(0);
    if (listener_ < 0 || bind(listener_, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0 ||
        listen(listener_, 0) != 0) {
        const std::string reason = std::strerror(errno);
        if (listener_ >= 0) close(listener_);
        throw std::runtime_error("SilentPort: cannot listen on 127.0.0.1: " + reason);
    }
    port_ = boundPort(listener_);
    const sockaddr_in address = loopbackAddress(port_);
    // Fills the queue until an attempt goes unanswered; that one stays as it is, waiting.
    while (fillers_.size() < maxFillers) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) break;
        fillers_.push_back(fd);
        if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) continue;
        pollfd p{fd, POLLOUT, 0};
        if (errno == EINPROGRESS && poll(&p, 1, answerWaitMs) == 0) return;
    }
    for (int fd : fillers_) close(fd);
    close(listener_);
    throw std::runtime_error("SilentPort: connections to 127.0.0.1 were answered after the listener's queue was full");
}

SilentPort::~SilentPort() {
    for (int fd : fillers_) close(fd);
    close(listener_);
}
