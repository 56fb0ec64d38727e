/*
 * Runs a one-client TCP peer on loopback. The constructor binds a free port and starts a thread
 * that waits for one connection, runs the script against it and then shuts the connection down.
 * readCommand and send are called by the script on that thread; both poll in 50 ms steps, so they
 * notice finished_, which the destructor sets before joining. answerOpen answers the two opening
 * commands with canned replies built by the checksum helpers.
 */
#include "HostilePeer.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "SocketAddress.h"

namespace {
// Checksum: the low 6 bits of the byte sum, plus 0x30; for example "00" sums to 96, 96 & 0x3f =
// 32, and 32 + 0x30 gives 'P'.
char sum(const std::string& text) {
    unsigned total = 0;
    for (unsigned char c : text) total += c;
    return static_cast<char>((total & 0x3f) + 0x30);
}
} // namespace

std::string parameterLine(const std::string& body) {
    return body + ";" + sum(body) + "\n";
}

std::string statusLine(const std::string& code) {
    return code + sum(code);
}

HostilePeer::HostilePeer(Script script) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = loopbackAddress(0);
    ::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ::listen(listener_, 1);
    port_ = boundPort(listener_);
    thread_ = std::thread([this, script] {
        pollfd p{listener_, POLLIN, 0};
        // Polls in 50 ms steps, so the destructor's finished_ can end the wait when no client ever
        // connects.
        while (!finished_ && ::poll(&p, 1, 50) == 0) {
        }
        if (finished_) return;
        client_ = ::accept(listener_, nullptr, nullptr);
        if (client_ < 0) return;
        script(*this);
        ::shutdown(client_, SHUT_RDWR); // the script's end is the connection's end
    });
}

HostilePeer::~HostilePeer() {
    finished_ = true;
    thread_.join();
    if (client_ >= 0) ::close(client_);
    ::close(listener_);
}

std::string HostilePeer::readCommand() {
    // Long beside any driver's pace: only a command that never comes takes it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        const size_t lf = pending_.find('\n');
        if (lf != std::string::npos) {
            std::string line = pending_.substr(0, lf);
            pending_.erase(0, lf + 1);
            // Blank lines between commands are skipped and never returned.
            if (line.empty()) continue;
            return line;
        }
        if (finished_ || std::chrono::steady_clock::now() > deadline) return "";
        pollfd p{client_, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        char buffer[512];
        ssize_t got = ::recv(client_, buffer, sizeof buffer, 0);
        // Zero means the client closed, and a negative value means a read error.
        if (got <= 0) return "";
        pending_.append(buffer, static_cast<size_t>(got));
    }
}

bool HostilePeer::send(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        if (finished_) return false;
        pollfd p{client_, POLLOUT, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        ssize_t sent = ::send(client_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        // EAGAIN means the buffer filled after poll said it had room, so it loops to poll again.
        if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
        if (sent > 0) done += static_cast<size_t>(sent);
    }
    return true;
}

void HostilePeer::answerOpen() {
    std::string command = readCommand();
    send(command + "\n" + statusLine("00") + "\n\n"); // QT
    command = readCommand();
    // Echoes the command, then sends status 00 and the UTM-30LX parameter lines, ending with the
    // extra LF that closes the reply.
    send(command + "\n" + statusLine("00") + "\n" + parameterLine("MODL:UTM-30LX") + parameterLine("DMIN:23") +
         parameterLine("DMAX:60000") + parameterLine("ARES:1440") + parameterLine("AMIN:0") +
         parameterLine("AMAX:1080") + parameterLine("AFRT:540") + parameterLine("SCAN:2400") + "\n");
}
