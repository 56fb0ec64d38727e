#include "NetworkWithoutInterfaces.h"

#include <sched.h>

#include <cerrno>
#include <cstring>

std::string enterNetworkWithoutInterfaces() {
    if (unshare(CLONE_NEWNET) == 0) return "";
    const int failure = errno;
    // Without the right to make one here, a user namespace of its own gives it (to a process of one thread).
    if (unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0) return "";
    return std::string("no network namespace of its own can be made here: ") + std::strerror(failure);
}
