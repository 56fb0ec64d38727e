#pragma once

#include <vector>

// A port on 127.0.0.1 where connection attempts go unanswered for as long as the object lives: its listener's
// queue is filled and never accepted, so the system drops every further opening handshake.
class SilentPort {
public:
    SilentPort();
    ~SilentPort();
    SilentPort(const SilentPort&) = delete;
    SilentPort& operator=(const SilentPort&) = delete;

    int port() const { return port_; }

private:
    int listener_ = -1;
    std::vector<int> fillers_;
    int port_ = 0;
};
