#pragma once

#include <netinet/in.h>

#include <string>

// An IPv4 socket address from a numeric address ("127.0.0.2") and a port; throws on anything else.
sockaddr_in socketAddress(const std::string& numericAddress, int port);
// 127.0.0.1 at the port; port 0 asks a bind for any free one.
sockaddr_in loopbackAddress(int port);
// The port a socket is bound to.
int boundPort(int fd);
