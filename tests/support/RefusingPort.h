#pragma once

// A port on 127.0.0.1 that refuses every connection for as long as the object lives: its socket is bound, so
// no other socket (of a test running beside) can take the port, and never listens.
class RefusingPort {
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};
