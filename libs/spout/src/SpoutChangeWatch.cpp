#include "SpoutChangeWatch.h"

#include "SpoutObjectFile.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// What a live sender's writes, another process's cuts and changes, and a withdrawal do to an image.
constexpr uint32_t objectEvents = IN_MODIFY | IN_ATTRIB | IN_DELETE_SELF | IN_CLOSE_WRITE;
// A new image under a name is linked into the folder, or moved there.
constexpr uint32_t folderEvents = IN_CREATE | IN_MOVED_TO;
// Without inotify, a receiver looks this often.
constexpr auto pollingStep = std::chrono::milliseconds(1);
const char* const pollingNote = ", so this receiver looks for new frames every millisecond";

} // namespace

SpoutChangeWatch::SpoutChangeWatch() : events(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (events >= 0) return;
    const int failure = errno;
    const std::string limit = failure == EMFILE ? " (the limit of fs.inotify.max_user_instances is reached)" : "";
    pollingReason = SpoutObject::systemError("inotify cannot be had", failure) + limit + pollingNote;
}

bool SpoutChangeWatch::addWatch(int& watch, const std::string& path, uint32_t mask, const std::string& what) {
    watch = inotify_add_watch(events, path.c_str(), mask);
    if (watch >= 0) return true;
    const int failure = errno;
    const std::string limit = failure == ENOSPC ? " (the limit of fs.inotify.max_user_watches is reached)" : "";
    // Said once: the first reason is the one that matters, and it stays while the limit does.
    if (pollingReason.empty()) {
        pollingReason = SpoutObject::systemError("inotify cannot watch " + what, failure) + limit + pollingNote;
    }
    return false;
}

SpoutChangeWatch::~SpoutChangeWatch() {
    if (events >= 0) ::close(events);
}

void SpoutChangeWatch::watchName(const std::string& name) {
    fileName = name;
    follow(-1);
}

void SpoutChangeWatch::follow(int objectDescriptor) {
    if (events < 0) return;
    for (int* watch : {&objectWatch, &folderWatch}) {
        if (*watch >= 0) inotify_rm_watch(events, *watch);
        *watch = -1;
    }
    // The folder only while no image is followed: other programs' files come and go in it all the time.
    // The descriptor's own object otherwise, whatever its name names by now.
    watching = objectDescriptor < 0 ? addWatch(folderWatch, SpoutObject::folder, folderEvents, SpoutObject::folder)
                                    : addWatch(objectWatch, "/proc/self/fd/" + std::to_string(objectDescriptor),
                                               objectEvents, SpoutObject::folder + std::string("/") + fileName);
}

void SpoutChangeWatch::wait(std::chrono::milliseconds timeout) {
    const Clock::time_point until = Clock::now() + std::min(timeout, longestWait);
    if (!watching) {
        std::this_thread::sleep_until(std::min(until, Clock::now() + pollingStep));
        return;
    }
    for (Clock::time_point now = Clock::now(); now < until; now = Clock::now()) {
        // Rounded up: a wait of less than a millisecond must not become a spin.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now);
        pollfd readable{events, POLLIN, 0};
        const int ready = ::poll(&readable, 1, int(left.count()));
        if (ready < 0 && errno != EINTR) return;
        if (ready > 0 && drainEvents()) return;
    }
}

bool SpoutChangeWatch::drainEvents() {
    alignas(inotify_event) char buffer[4096];
    bool concerned = false;
    for (ssize_t length; (length = ::read(events, buffer, sizeof buffer)) > 0;) {
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += ssize_t(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) concerned = true;
            if (event->wd == objectWatch) {
                concerned = true;
                if (event->mask & IN_IGNORED) objectWatch = -1;
            }
            if (event->wd == folderWatch && event->len > 0 && fileName == event->name) concerned = true;
        }
    }
    return concerned;
}
