/*
 * Builds IPv4 socket addresses from numeric text and reads back the port a socket was bound to.
 */
#include "SocketAddress.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <cstdint>
#include <stdexcept>

sockaddr_in socketAddress(const std::string& numericAddress, int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    // inet_pton returns 1 only for dotted numeric IPv4 text, so a host name such as "localhost"
    // throws, as does a port such as 70000.
    if (port < 0 || port > 65535 || inet_pton(AF_INET, numericAddress.c_str(), &address.sin_addr) != 1)
        throw std::invalid_argument("socketAddress: not a numeric IPv4 address and port: " + numericAddress + ":" +
                                    std::to_string(port));
    return address;
}

sockaddr_in loopbackAddress(int port) {
    return socketAddress("127.0.0.1", port);
}

int boundPort(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    // Returns 0 when getsockname fails.
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
    return ntohs(address.sin_port);
}
