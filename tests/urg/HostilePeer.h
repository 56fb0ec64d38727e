#pragma once
// A TCP peer on 127.0.0.1 that plays a script against one client: for driving the driver into the
// replies a real scanner never sends.
#include <atomic>
#include <functional>
#include <string>
#include <thread>

class HostilePeer {
public:
    using Script = std::function<void(HostilePeer&)>;
    explicit HostilePeer(Script script);
    ~HostilePeer();

    int port() const { return port_; }

    // For the script: the next command (without LF), "" when the client went away or 3 s passed.
    std::string readCommand();
    // False once the client is gone or the test is over.
    bool send(const std::string& bytes);
    // Answers QT and PP like a UTM-30LX.
    void answerOpen();
    bool finished() const { return finished_; }

private:
    int listener_ = -1;
    int client_ = -1;
    int port_ = 0;
    std::string pending_;
    std::atomic<bool> finished_{false};
    std::thread thread_;
};

// "00" -> "00P"
std::string statusLine(const std::string& code);
// "DMIN:20" -> "DMIN:20;4\n"
std::string parameterLine(const std::string& body);
