/*
 * Binds a loopback socket to a free port without ever listening, so connections to it are refused
 * until the destructor closes it.
 */
#include "RefusingPort.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include "SocketAddress.h"

RefusingPort::RefusingPort() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = loopbackAddress(0);
    if (fd_ < 0 || bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        // errno is saved before close can overwrite it.
        const std::string reason = std::strerror(errno);
        if (fd_ >= 0) close(fd_);
        throw std::runtime_error("RefusingPort: cannot bind a socket on 127.0.0.1: " + reason);
    }
    port_ = boundPort(fd_);
}

RefusingPort::~RefusingPort() {
    close(fd_);
}
