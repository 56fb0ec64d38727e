/*
 * Runs a simulated scanner as a TCP server on one background thread. start binds the listener,
 * opens a wake pipe and creates the Session, then run loops: it lets the session advance, writes
 * what the session has queued, and polls the wake pipe, the listener and the one client until the
 * next event. Other threads reach the loop only through flags, a scene handed over under
 * sceneMutex_, and a byte on the wake pipe. stop wakes and joins the thread before closing every
 * descriptor.
 */
#include "Scanner.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "Session.h"

namespace urgsim {

namespace {
constexpr size_t kTrickleBytes = 16;  // a slow link: this many bytes ...
constexpr long kTricklePeriodMs = 10; // ... every 10 ms
constexpr long kListenErrorLogIntervalMs = 1000;

std::string describe(const sockaddr_in& address) {
    char text[INET_ADDRSTRLEN] = "?";
    ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(address.sin_port));
}
} // namespace

Scanner::Scanner(ScannerOptions options) : options_(std::move(options)) {}

Scanner::~Scanner() {
    stop();
}

void Scanner::log(const std::string& line) const {
    if (options_.log) options_.log(line);
}

long Scanner::elapsedMs() const {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - startTime_).count());
}

bool Scanner::start(std::string& error) {
    if (session_) {
        error = "already started";
        return false;
    }
    if (options_.model.scanRpm <= 0) {
        error = "no scanner model";
        return false;
    }
    // bound_ keeps the address for listening again after a refusal. After listen, it holds the
    // port the system assigned when port 0 was asked for.
    bound_ = sockaddr_in{};
    bound_.sin_family = AF_INET;
    bound_.sin_port = htons(static_cast<uint16_t>(options_.port));
    if (options_.port < 0 || options_.port > 65535 ||
        ::inet_pton(AF_INET, options_.address.c_str(), &bound_.sin_addr) != 1) {
        error = "not a numeric IPv4 address and port: " + options_.address + ":" + std::to_string(options_.port);
        return false;
    }
    if (!listen(error)) return false;
    // The wake pipe lets other threads break run out of poll. It is nonblocking, so wake never
    // stalls and drainWakes stops once it is empty.
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        // If the pipe fails, the listener opened just before is closed again, and nothing is left
        // running.
        closeListener();
        return false;
    }
    wakeRead_ = fds[0];
    wakeWrite_ = fds[1];
    port_ = ntohs(bound_.sin_port);
    log("listening on " + describe(bound_) + " as " + options_.model.name);
    session_ = std::make_unique<Session>(options_);
    // The session, clock and flag are all set before the thread starts, since run uses them at
    // once.
    startTime_ = std::chrono::steady_clock::now();
    stopping_ = false;
    thread_ = std::thread([this] { run(); });
    return true;
}

void Scanner::stop() {
    // This returns at once when the thread never ran or stop already joined it, so the destructor
    // may call stop after an explicit stop.
    if (!thread_.joinable()) return;
    stopping_ = true;
    wake();
    thread_.join();
    // Only after join does this thread touch the session and sockets, which run owned until then.
    session_->disconnect("disconnected (simulator stopped)");
    closeClientIfGone();
    closeListener();
    ::close(wakeRead_);
    ::close(wakeWrite_);
    wakeRead_ = wakeWrite_ = -1;
}

bool Scanner::listen(std::string& error) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    // SO_REUSEADDR lets the address be bound again after a refusal or restart while old
    // connections linger in TIME_WAIT.
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&bound_), sizeof bound_) != 0 || ::listen(fd, 4) != 0) {
        error = "cannot listen on " + describe(bound_) + ": " + std::strerror(errno);
        ::close(fd);
        return false;
    }
    // Reads the bound address back, so port 0 becomes the port actually assigned.
    socklen_t length = sizeof bound_;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound_), &length);
    listener_ = fd;
    return true;
}

void Scanner::closeListener() {
    if (listener_ >= 0) ::close(listener_);
    listener_ = -1;
}

// A refusing scanner does not listen; it listens again on the same address once the fault is over. While
// the address is taken meanwhile, it tries again once a scan period and says so once a second at most.
void Scanner::followRefusal(long nowMs) {
    const bool refusing = session_->faults().refusing(nowMs);
    if (refusing && listener_ >= 0) closeListener();
    if (refusing || listener_ >= 0 || nowMs < nextListenMs_) return;
    std::string error;
    if (listen(error)) return;
    nextListenMs_ = nowMs + options_.model.scanPeriodMs();
    // listenErrorLoggedMs_ below 0 means nothing has been logged yet, so the first failure is
    // always logged.
    if (listenErrorLoggedMs_ < 0 || nowMs - listenErrorLoggedMs_ >= kListenErrorLogIntervalMs) {
        log(error);
        listenErrorLoggedMs_ = nowMs;
    }
}

void Scanner::acceptClient() {
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    int fd = ::accept4(listener_, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
    // A failed accept is ignored; the loop polls again on its next round.
    if (fd < 0) return;
    if (client_ >= 0) { // a scanner talks to one client at a time
        log("refused " + describe(peer) + ": serving " + session_->clientName());
        ::close(fd);
        return;
    }
    // TCP_NODELAY sends each small reply at once instead of holding it back to combine with later
    // data.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    client_ = fd;
    // A nextTrickleMs_ of 0 lets a new client's first trickled chunk go out without waiting.
    nextTrickleMs_ = 0;
    session_->connect(describe(peer));
}

// Closes the socket of a client that the session no longer serves.
void Scanner::closeClientIfGone() {
    if (client_ < 0 || session_->connected()) return;
    ::close(client_);
    client_ = -1;
}

void Scanner::readInput() {
    char buffer[4096];
    ssize_t got = ::recv(client_, buffer, sizeof buffer, MSG_DONTWAIT);
    // recv gives 0 when the peer closed in order. Any error other than no data or an interruption
    // counts as a lost link.
    if (got == 0) {
        session_->disconnect("disconnected");
    } else if (got < 0) {
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) session_->disconnect("lost");
    } else {
        // The time is read again here because poll may have slept since the round's start.
        session_->receive(std::string_view(buffer, static_cast<size_t>(got)), elapsedMs());
    }
    closeClientIfGone();
}

void Scanner::writeOutput(long nowMs) {
    std::string_view pending = session_->unsent();
    if (!pending.empty()) {
        // Trickling sends one chunk per period and returns early in between, so 1000 pending bytes
        // need 63 chunks, at least 630 ms.
        if (session_->faults().trickling(nowMs)) {
            if (nowMs < nextTrickleMs_) return;
            pending = pending.substr(0, kTrickleBytes);
            nextTrickleMs_ = nowMs + kTricklePeriodMs;
        }
        // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE. The session is told only the byte
        // count that went, so a short send leaves the rest for a later round.
        ssize_t sent = ::send(client_, pending.data(), pending.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) session_->disconnect("lost");
        } else {
            session_->sent(static_cast<size_t>(sent));
        }
    }
    closeClientIfGone();
}

// The write's result is dropped: a full pipe already holds a wake that poll will see.
void Scanner::wake() {
    const char byte = 1;
    (void)!::write(wakeWrite_, &byte, 1);
}

// Empties the pipe so poll does not report it readable again. The read end is nonblocking, so the
// loop ends once no byte is left.
void Scanner::drainWakes() {
    char bytes[64];
    while (::read(wakeRead_, bytes, sizeof bytes) > 0) {
    }
}

void Scanner::endSilence() {
    // These run on other threads. The flag is picked up at the top of run's next round, and wake
    // makes that round come at once.
    endSilence_ = true;
    wake();
}

void Scanner::endRefusal() {
    endRefusal_ = true;
    wake();
}

void Scanner::setScene(Scene scene) {
    std::lock_guard<std::mutex> lock(sceneMutex_);
    nextScene_ = std::make_unique<Scene>(std::move(scene));
    // The scene is only queued here and installed by run between rounds. sceneSentNanos_ stays 0
    // until a scan made with the new scene has gone out.
    sceneSentNanos_ = 0;
}

// The session reads the scene from the options, on this thread only.
void Scanner::takeNextScene() {
    std::lock_guard<std::mutex> lock(sceneMutex_);
    if (!nextScene_) return;
    options_.scene = std::move(*nextScene_);
    nextScene_.reset();
    // Remembers how many scans went before the change, so noteSceneSent can tell when one more has
    // been sent.
    scansBeforeScene_ = session_->scansSent();
}

void Scanner::noteSceneSent() {
    // A scansBeforeScene_ of -1 means no change is waiting to be seen as sent.
    if (scansBeforeScene_ < 0 || session_->scansSent() == scansBeforeScene_) return;
    sceneSentNanos_ =
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    scansBeforeScene_ = -1;
}

// Each round first applies requests from other threads and any new scene, then advances the
// session and follows a refusal before writing. The poll below therefore sees the current
// listener, client and pending output.
void Scanner::run() {
    Session& session = *session_;
    while (!stopping_) {
        long now = elapsedMs();
        if (endSilence_.exchange(false)) session.endSilence();
        if (endRefusal_.exchange(false)) session.endRefusal();
        takeNextScene();
        session.advance(now);
        scansSent_ = session.scansSent();
        noteSceneSent();
        followRefusal(now);
        closeClientIfGone();
        if (client_ >= 0) writeOutput(now);

        pollfd fds[3];
        int count = 0;
        // The wake pipe is always slot 0. Absent listener and client slots are recorded as -1 so
        // their revents are never read.
        fds[count++] = {wakeRead_, POLLIN, 0};
        const int listenerIndex = listener_ >= 0 ? count : -1;
        if (listener_ >= 0) fds[count++] = {listener_, POLLIN, 0};
        const int clientIndex = client_ >= 0 ? count : -1;
        const bool waiting = !session.unsent().empty();
        const bool trickling = session.faults().trickling(now);
        if (client_ >= 0)
            fds[count++] = {client_, static_cast<short>(POLLIN | (waiting && !trickling ? POLLOUT : 0)), 0};
        long wakeAt = session.nextEventMs();
        // The timeout is the nearest of the session's next event, the next trickle chunk and,
        // while not listening, the end of the refusal or the next listen retry, clamped at 0. With
        // now 1000, next event 1025 and next chunk 1010, poll waits 10 ms.
        if (trickling && waiting) wakeAt = std::min(wakeAt, std::max(now, nextTrickleMs_));
        if (listener_ < 0) wakeAt = std::min(wakeAt, std::max(session.faults().refusingUntil(), nextListenMs_));
        ::poll(fds, static_cast<nfds_t>(count), static_cast<int>(std::max(0L, wakeAt - now)));
        if (fds[0].revents & POLLIN) drainWakes();

        if (listenerIndex >= 0 && (fds[listenerIndex].revents & POLLIN)) acceptClient();
        if (clientIndex >= 0 && client_ >= 0) {
            if (fds[clientIndex].revents & (POLLIN | POLLHUP | POLLERR)) readInput();
            // readInput may have closed the client, so the write is skipped when client_ has
            // become -1.
            if (client_ >= 0 && (fds[clientIndex].revents & POLLOUT)) writeOutput(elapsedMs());
        }
    }
}

} // namespace urgsim
